// Texts of the settings sections of the settings area beyond the shared key list.
export const preferencesTexts = {};
