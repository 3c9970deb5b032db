// Texts of the grow part of the tools area beyond the shared key list.
export const growTexts = {};
