// The tools area's entry: the To-do tab, the Memos tab (memos and the diary),
// the skills settings section and the memo, skill, template, schedule and grow
// items. Each part keeps its views, state and rules in its own folder; views
// load in their own chunks when first shown, hooks are registered eagerly.
import { lazy, type Component } from "solid-js";
import type { AreaEntry } from "../main/frame/facade";
import { hooks as diaryHooks } from "./diary/hooks";
import { hooks as growHooks } from "./grow/hooks";
import { hooks as memoHooks } from "./memos/hooks";
import { hooks as skillHooks } from "./skills/hooks";
import { hooks as todoHooks } from "./todo/hooks";

function view<M, K extends keyof M>(load: () => Promise<M>, name: K) {
  return lazy(() => load().then((m) => ({ default: m[name] as Component<any> })));
}

const todo = () => import("./todo/views");
const memos = () => import("./memos/views");
const diary = () => import("./diary/views");
const skills = () => import("./skills/views");
const schedules = () => import("./schedules/views");
const grow = () => import("./grow/views");

export const toolsArea: AreaEntry = {
  name: "tools",
  panes: {
    todo: { sidebar: view(todo, "TodoSidebar"), main: view(todo, "TodoPane") },
    memo: { sidebar: view(memos, "MemoSidebar"), main: view(memos, "MemoPane") },
    diary: { sidebar: view(diary, "DiarySidebar"), main: view(diary, "DiaryPane") },
  },
  details: {
    memo: view(memos, "MemoDetail"),
    skill: view(skills, "SkillDetail"),
    template: view(skills, "TemplateDetail"),
    schedules: view(schedules, "SchedulesDetail"),
    growTheme: view(grow, "GrowThemeDetail"),
    growImport: view(grow, "GrowImportDetail"),
  },
  settingsSections: {
    skills: view(skills, "SkillsSection"),
    grow: view(grow, "GrowSection"),
  },
  hooks: { ...todoHooks, ...memoHooks, ...diaryHooks, ...skillHooks, ...growHooks },
};
