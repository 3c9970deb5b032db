// Texts of the Projects tab of the agent area beyond the shared key list.
export const projectsTexts = {};
