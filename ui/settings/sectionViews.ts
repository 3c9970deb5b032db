// Which sections have a view, each loading in its own chunk when first opened:
// the settings area's own, and those other areas register (skills, projects, …).
import { lazy, type Component } from "solid-js";
import { settingsSectionKeys, settingsSectionView } from "../main/frame/facade";
import type { SectionKey } from "./sections";

const OWN_VIEWS: Partial<Record<SectionKey, Component>> = {
  memory: lazy(() => import("./MemorySection").then((m) => ({ default: m.MemorySection }))),
  models: lazy(() => import("./ModelsSection").then((m) => ({ default: m.ModelsSection }))),
  env: lazy(() => import("./EnvSection").then((m) => ({ default: m.EnvSection }))),
  remote: lazy(() => import("./RemoteSection").then((m) => ({ default: m.RemoteSection }))),
  shortcuts: lazy(() => import("./ShortcutsSection").then((m) => ({ default: m.ShortcutsSection }))),
  backup: lazy(() => import("./BackupSection").then((m) => ({ default: m.BackupSection }))),
  appearance: lazy(() => import("./AppearanceSection").then((m) => ({ default: m.AppearanceSection }))),
  info: lazy(() => import("./InfoSection").then((m) => ({ default: m.InfoSection }))),
};

export function sectionView(key: SectionKey): Component | undefined {
  return OWN_VIEWS[key] ?? settingsSectionView(key);
}

/** Keys of every section that has a view. */
export function availableSections(): ReadonlySet<string> {
  return new Set([...Object.keys(OWN_VIEWS), ...settingsSectionKeys()]);
}
