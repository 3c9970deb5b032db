// The dialog for parts of the first screen: its code (and the library under
// it) loads when the first such dialog opens, so the first script stays small.
import { lazy } from "solid-js";

export const LazyDialog = lazy(() => import("./dialog").then((m) => ({ default: m.Dialog })));
