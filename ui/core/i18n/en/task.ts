// Texts of the task detail of the agent area beyond the shared key list.
export const taskTexts = {
  "task.provider": "Coding agent",
  "task.model": "Model",
  "task.effort": "Effort",
  "task.target": "Run in",
  "task.delete_confirm_live":
    "Delete this dismissed proposal? Its run is still going; it will be stopped first.",
};
