// The frame hooks this part of the tools area provides. Registered eagerly, so
// keep this module small: it points at state modules, never at views.
import type { FrameHooks } from "../../main/frame/facade";
import type { ImportEvent } from "./rules";
import { handleImportEvent } from "./state";

export const hooks: Partial<FrameHooks> = {
  handleGrowImport: (event) => {
    if (event && typeof event === "object") handleImportEvent(event as ImportEvent);
  },
};
