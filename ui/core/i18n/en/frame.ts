// Texts the window's frame and views show beyond the shared key list: what a
// tab will hold until its content exists, navigation and accessibility labels.
export const frameTexts = {
  "coming.agent": "Proposals the agent drafts and the tasks it runs will appear here.",
  "coming.projects": "Projects you connect will appear here, with their work and history.",
  "coming.todo": "Your to-do list will appear here.",
  "coming.memo": "Your memos will appear here.",
  "coming.diary": "The daily log the agent keeps will appear here.",
  "coming.detail": "This item cannot be shown in this version yet.",
  "coming.columns": "Several conversations side by side will appear here.",
  "coming.proposal_columns": "Several proposals side by side, with their terminals, will appear here.",
  "columns.back": "Back to chat",
  // chat header menu, thread rows and history search
  "search.role_title": "Title",
  "thread.tag_filter_clear": "Clear the tag filter",
};
