// Texts of the memos part of the tools area beyond the shared key list.
import type { memosTexts as english } from "../en/memos";

export const memosTexts: Record<keyof typeof english, string> = {
  "memos.list": "メモ一覧",
  "memos.body_label": "メモ本文",
  "memos.tags": "タグ",
  "memos.draft_restored": "保存されていなかった入力を復元しました",
  "memos.pdf_ready": "PDFの保存先",
  "memos.pdf_open": "PDFを開く",
};
