// Texts of the memos part of the tools area beyond the shared key list.
export const memosTexts = {
  "memos.list": "Memos",
  "memos.body_label": "Memo text",
  "memos.tags": "Tags",
  "memos.draft_restored": "Unsaved text restored.",
  "memos.pdf_ready": "PDF saved to",
  "memos.pdf_open": "Open PDF",
};
