// Which sections have a view, each loading in its own chunk when first opened.
import { lazy, type Component } from "solid-js";
import type { SectionKey } from "./sections";

export const SECTION_VIEWS: Partial<Record<SectionKey, Component>> = {
  appearance: lazy(() => import("./AppearanceSection").then((m) => ({ default: m.AppearanceSection }))),
  info: lazy(() => import("./InfoSection").then((m) => ({ default: m.InfoSection }))),
};
