// The frame hooks this part of the tools area provides. Registered eagerly, so
// keep this module small: it points at state modules, never at views.
import type { FrameHooks } from "../../main/frame/facade";
import { reloadQuietly } from "./state";

export const hooks: Partial<FrameHooks> = {
  reloadSkillsPage: () => reloadQuietly(),
};
