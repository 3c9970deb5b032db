// Texts of the task detail of the agent area beyond the shared key list.
import type { taskTexts as english } from "../en/task";

export const taskTexts: Record<keyof typeof english, string> = {
  "task.provider": "コーディングエージェント",
  "task.model": "モデル",
  "task.effort": "強度",
  "task.target": "実行場所",
  "task.delete_confirm_live": "この却下済みの提案を削除しますか？実行中の処理は先に停止します。",
};
