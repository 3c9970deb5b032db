// Japanese texts; each part is typed against its English counterpart, so
// both dictionaries always hold the same keys.
import type { MessageKey } from "./en";
import { appTexts } from "./ja/app";
import { frameTexts } from "./ja/frame";
import { settingsTexts } from "./ja/settings";
import { toolsTexts } from "./ja/tools";
import { workTexts } from "./ja/work";
import { todoTexts } from "./ja/todo";
import { memosTexts } from "./ja/memos";
import { diaryTexts } from "./ja/diary";
import { skillsTexts } from "./ja/skills";
import { schedulesTexts } from "./ja/schedules";
import { growTexts } from "./ja/grow";
import { boardTexts } from "./ja/board";
import { taskTexts } from "./ja/task";
import { projectsTexts } from "./ja/projects";
import { connectionsTexts } from "./ja/connections";
import { terminalTexts } from "./ja/terminal";
import { columnsTexts } from "./ja/columns";
import { preferencesTexts } from "./ja/preferences";
import { phoneTexts } from "./ja/phone";

export const ja: Record<MessageKey, string> = { ...appTexts, ...settingsTexts, ...workTexts, ...toolsTexts, ...todoTexts, ...memosTexts, ...diaryTexts, ...skillsTexts, ...schedulesTexts, ...growTexts, ...boardTexts, ...taskTexts, ...projectsTexts, ...connectionsTexts, ...terminalTexts, ...columnsTexts, ...preferencesTexts, ...frameTexts, ...phoneTexts };
