// Texts of the skills part of the tools area beyond the shared key list.
import type { skillsTexts as english } from "../en/skills";

export const skillsTexts: Record<keyof typeof english, string> = {};
