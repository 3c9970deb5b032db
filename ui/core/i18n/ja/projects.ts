// Texts of the Projects tab of the agent area beyond the shared key list.
import type { projectsTexts as english } from "../en/projects";

export const projectsTexts: Record<keyof typeof english, string> = {};
