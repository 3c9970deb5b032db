// The frame hooks of grow. Registered eagerly but kept small: the state module
// loads with the first event, outside the initial script.
import type { FrameHooks } from "../../main/frame/facade";
import type { ImportEvent } from "./rules";

export const hooks: Partial<FrameHooks> = {
  handleGrowImport: (event) => {
    if (!event || typeof event !== "object") return;
    return import("./state").then((m) => m.handleImportEvent(event as ImportEvent));
  },
};
