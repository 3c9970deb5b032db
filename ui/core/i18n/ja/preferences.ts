// Texts of the settings sections of the settings area beyond the shared key list.
import type { preferencesTexts as english } from "../en/preferences";

export const preferencesTexts: Record<keyof typeof english, string> = {};
