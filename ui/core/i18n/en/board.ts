// Texts of the task board and proposal request form of the agent area beyond the shared key list.
export const boardTexts = {};
