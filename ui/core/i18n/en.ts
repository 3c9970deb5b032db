// English texts: the fallback for every key, so it defines the key set.
import { appTexts } from "./en/app";
import { frameTexts } from "./en/frame";
import { settingsTexts } from "./en/settings";
import { toolsTexts } from "./en/tools";
import { workTexts } from "./en/work";
import { todoTexts } from "./en/todo";
import { memosTexts } from "./en/memos";
import { diaryTexts } from "./en/diary";
import { skillsTexts } from "./en/skills";
import { schedulesTexts } from "./en/schedules";
import { growTexts } from "./en/grow";
import { boardTexts } from "./en/board";
import { taskTexts } from "./en/task";
import { projectsTexts } from "./en/projects";
import { connectionsTexts } from "./en/connections";
import { terminalTexts } from "./en/terminal";
import { columnsTexts } from "./en/columns";
import { preferencesTexts } from "./en/preferences";
import { phoneTexts } from "./en/phone";

export const en = { ...appTexts, ...settingsTexts, ...workTexts, ...toolsTexts, ...todoTexts, ...memosTexts, ...diaryTexts, ...skillsTexts, ...schedulesTexts, ...growTexts, ...boardTexts, ...taskTexts, ...projectsTexts, ...connectionsTexts, ...terminalTexts, ...columnsTexts, ...preferencesTexts, ...frameTexts, ...phoneTexts };

export type MessageKey = keyof typeof en;
