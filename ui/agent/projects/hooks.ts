// What the frame calls on the Projects tab. Kept small: it points at the
// part's state, never at its views.
import type { FrameHooks } from "../../main/frame/facade";

export const hooks: Partial<FrameHooks> = {};
