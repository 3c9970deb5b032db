import { createRoot } from "solid-js";
import * as api from "../api";
import { createModelStore, type ModelStore } from "./createModelStore";

export { createModelStore, effortLevels, modelLabel } from "./createModelStore";
export type { ModelEntry, ModelProvider, ModelRole, ModelStore, ModelStoreApi, NewModelEntry } from "./createModelStore";

/** The page's one model store. */
export const modelStore: ModelStore = createRoot(() => createModelStore(api));
