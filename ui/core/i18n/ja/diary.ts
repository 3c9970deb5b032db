// Texts of the diary part of the tools area beyond the shared key list.
import type { diaryTexts as english } from "../en/diary";

export const diaryTexts: Record<keyof typeof english, string> = {
  "diary.previous_month": "前の月",
  "diary.next_month": "次の月",
};
