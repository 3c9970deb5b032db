// Texts of the runner terminal beyond the shared key list.
import type { terminalTexts as english } from "../en/terminal";

export const terminalTexts: Record<keyof typeof english, string> = {};
