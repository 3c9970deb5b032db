// Texts of the diary part of the tools area beyond the shared key list.
import type { diaryTexts as english } from "../en/diary";

export const diaryTexts: Record<keyof typeof english, string> = {};
