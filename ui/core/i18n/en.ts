// English texts: the fallback for every key, so it defines the key set.
import { appTexts } from "./en/app";
import { frameTexts } from "./en/frame";
import { settingsTexts } from "./en/settings";
import { toolsTexts } from "./en/tools";
import { workTexts } from "./en/work";

export const en = { ...appTexts, ...settingsTexts, ...workTexts, ...toolsTexts, ...frameTexts };

export type MessageKey = keyof typeof en;
