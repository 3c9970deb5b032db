// Texts of the grow part of the tools area beyond the shared key list.
import type { growTexts as english } from "../en/grow";

export const growTexts: Record<keyof typeof english, string> = {};
