// The frame hooks of the skills page. Registered eagerly but kept small: the
// state module loads with the first call, outside the initial script.
import type { FrameHooks } from "../../main/frame/facade";

export const hooks: Partial<FrameHooks> = {
  reloadSkillsPage: () => import("./state").then((m) => m.reloadQuietly()),
};
