// Texts of the task detail of the agent area beyond the shared key list.
export const taskTexts = {};
