// Texts of the todo part of the tools area beyond the shared key list.
export const todoTexts = {
  "todo.filters": "To-do filters",
  "todo.not_saved": "Not saved; your text is kept.",
  "todo.repeat_next": "Next",
  "todo.row_actions": "Actions for this to-do",
  "todo.open_attachment": "Open attachment",
  "todo.list_loading": "Loading…",
};
