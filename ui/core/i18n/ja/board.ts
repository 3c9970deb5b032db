// Texts of the task board and proposal request form of the agent area beyond the shared key list.
import type { boardTexts as english } from "../en/board";

export const boardTexts: Record<keyof typeof english, string> = {
  // 別の日の提案の見出し。日付 (M/D) はこの前に付く。
  "board.briefing_for": "の提案",
  "board.runner_provider": "コーディングエージェント",
  "board.runner_model": "モデル",
  "board.runner_effort": "強度",
};
