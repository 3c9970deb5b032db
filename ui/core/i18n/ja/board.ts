// Texts of the task board and proposal request form of the agent area beyond the shared key list.
import type { boardTexts as english } from "../en/board";

export const boardTexts: Record<keyof typeof english, string> = {};
