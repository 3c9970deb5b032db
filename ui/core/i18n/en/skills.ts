// Texts of the skills part of the tools area beyond the shared key list.
export const skillsTexts = {};
