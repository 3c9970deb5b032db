// The tools area's entry: the To-do tab, the Memos tab (memos and the diary)
// and the memo, skill, schedule and grow items. Its views load in their own
// chunk when first shown.
import { lazy } from "solid-js";
import type { AreaEntry } from "../main/frame/facade";

const views = () => import("./views");
const TodoPane = lazy(() => views().then((m) => ({ default: m.TodoPane })));
const MemoPane = lazy(() => views().then((m) => ({ default: m.MemoPane })));
const DiaryPane = lazy(() => views().then((m) => ({ default: m.DiaryPane })));
const ItemPane = lazy(() => views().then((m) => ({ default: m.ItemPane })));

export const toolsArea: AreaEntry = {
  name: "tools",
  panes: { todo: { main: TodoPane }, memo: { main: MemoPane }, diary: { main: DiaryPane } },
  details: {
    memo: ItemPane,
    skill: ItemPane,
    template: ItemPane,
    schedules: ItemPane,
    growTheme: ItemPane,
    growImport: ItemPane,
  },
};
