// Texts of the diary part of the tools area beyond the shared key list.
export const diaryTexts = {};
