// The frame hooks of the log. Registered eagerly but kept small: the state
// module loads with the first call, outside the initial script.
import type { FrameHooks } from "../../main/frame/facade";

const state = () => import("./state");

export const hooks: Partial<FrameHooks> = {
  reloadDiary: () => state().then((m) => m.reloadDiary()),
  selectNewestLogDate: () => state().then((m) => m.selectNewestLogDate()),
};
