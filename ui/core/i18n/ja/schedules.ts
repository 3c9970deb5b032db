// Texts of the schedules part of the tools area beyond the shared key list.
import type { schedulesTexts as english } from "../en/schedules";

export const schedulesTexts: Record<keyof typeof english, string> = {};
