// Texts of the memos part of the tools area beyond the shared key list.
import type { memosTexts as english } from "../en/memos";

export const memosTexts: Record<keyof typeof english, string> = {};
