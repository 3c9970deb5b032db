// The frame hooks of memos. Registered eagerly but kept small: the state
// module loads with the first call, outside the initial script.
import type { FrameHooks } from "../../main/frame/facade";

const state = () => import("./state");

export const hooks: Partial<FrameHooks> = {
  reloadMemos: () => state().then((m) => m.reloadMemos()),
  firstMemo: () => state().then((m) => m.firstMemo()),
};
