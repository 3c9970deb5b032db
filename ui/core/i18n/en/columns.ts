// Texts of the column views beyond the shared key list.
export const columnsTexts = {};
