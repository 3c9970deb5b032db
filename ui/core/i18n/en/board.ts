// Texts of the task board and proposal request form of the agent area beyond the shared key list.
export const boardTexts = {
  // Heading of a batch of proposals from another day; the date (M/D) follows it.
  "board.briefing_for": "Proposals for",
  "board.runner_provider": "Coding agent",
  "board.runner_model": "Model",
  "board.runner_effort": "Effort",
};
