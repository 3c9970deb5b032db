// Texts of the grow part of the tools area beyond the shared key list.
export const growTexts = {
  "grow.section.title": "Grow",
  "grow.section.lead": "What the agent has learned about you. Open a theme to read or correct it.",
  "grow.section.themes": "Themes",
  "grow.section.theme_empty": "Nothing yet",
  "grow.section.questions": "Questions the agent may ask",
  "grow.section.import": "Import material",
  "grow.section.load_error": "Could not load the themes.",
  "grow.theme.empty": "Nothing has been saved for this theme yet.",
  "grow.theme.empty_save_confirm": "The theme is empty. Saving it deletes everything saved for this theme. Continue?",
  "grow.theme.editor_label": "Theme notes (Markdown)",
  "grow.import.text_label": "Text to learn from",
  "grow.import.use_text": "Learn from this text",
  "grow.import.nothing_found": "Nothing worth remembering was found.",
  "grow.import.progress_label": "Analysis progress",
};
