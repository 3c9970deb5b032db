// Texts of the runner terminal beyond the shared key list.
import type { terminalTexts as english } from "../en/terminal";

export const terminalTexts: Record<keyof typeof english, string> = {
  "terminal.label": "ターミナル",
  "terminal.session_ended": "セッション終了",
  "terminal.input_failed": "入力を送信できませんでした",
  "terminal.retry": "再送信",
  "terminal.discard": "破棄",
  "terminal.unavailable": "ターミナルを読み込めませんでした。",
};
