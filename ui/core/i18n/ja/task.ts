// Texts of the task detail of the agent area beyond the shared key list.
import type { taskTexts as english } from "../en/task";

export const taskTexts: Record<keyof typeof english, string> = {};
