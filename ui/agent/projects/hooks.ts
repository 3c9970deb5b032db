// What the frame calls on the Projects tab. Kept small: the state module loads
// with the first call, outside the initial script.
import type { FrameHooks } from "../../main/frame/facade";

const state = () => import("./state");

export const hooks: Partial<FrameHooks> = {
  reloadProjects: () => state().then((m) => m.reloadProjects()),
  firstProject: () => state().then((m) => m.firstProject()) as unknown as string | null,
};
