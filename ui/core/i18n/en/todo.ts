// Texts of the todo part of the tools area beyond the shared key list.
export const todoTexts = {};
