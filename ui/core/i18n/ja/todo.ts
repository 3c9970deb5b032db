// Texts of the todo part of the tools area beyond the shared key list.
import type { todoTexts as english } from "../en/todo";

export const todoTexts: Record<keyof typeof english, string> = {
  "todo.filters": "ToDo の絞り込み",
  "todo.not_saved": "保存できませんでした。入力した内容は残しています。",
  "todo.repeat_next": "次回",
  "todo.row_actions": "この ToDo の操作",
  "todo.open_attachment": "添付ファイルを開く",
  "todo.list_loading": "読み込み中…",
};
