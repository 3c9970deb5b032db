// The frame hooks of the to-do list. Registered eagerly but kept small: the
// state module loads with the first call, outside the initial script.
import type { FrameHooks } from "../../main/frame/facade";

type State = typeof import("./state");
let loaded: State | undefined;
const state = () => import("./state").then((m) => (loaded = m));

export const hooks: Partial<FrameHooks> = {
  reloadTodos: () => state().then((m) => m.todoState.reload()),
  loadFocusNote: () => state().then((m) => m.todoState.focusNote.load()),
  // Nothing can be pending before the list was ever loaded; when the window
  // goes away there is no time to load it.
  flushFocusNote: () => loaded?.todoState.focusNote.flush(),
};
