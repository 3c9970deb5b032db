// Texts of the connection sections (projects, outside services, channels) of the settings beyond the shared key list.
import type { connectionsTexts as english } from "../en/connections";

export const connectionsTexts: Record<keyof typeof english, string> = {};
