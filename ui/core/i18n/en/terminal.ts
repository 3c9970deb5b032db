// Texts of the runner terminal beyond the shared key list.
export const terminalTexts = {};
