// Texts of the memos part of the tools area beyond the shared key list.
export const memosTexts = {};
