// Texts of the Projects tab of the agent area beyond the shared key list.
export const projectsTexts = {
  "project.move_up": "Move up",
  "project.move_down": "Move down",
  "project.reorder_hint": "Alt+Up or Alt+Down moves this project in the list.",
  "project.moved": "New position:",
};
