// The settings area's entry: the section index in the sidebar and the open
// section. Its views load in their own chunks when first shown.
import { lazy } from "solid-js";
import type { AreaEntry } from "../main/frame/facade";

const SettingsIndex = lazy(() => import("./SettingsIndex").then((m) => ({ default: m.SettingsIndex })));
const SettingsSection = lazy(() => import("./SettingsSection").then((m) => ({ default: m.SettingsSection })));

export const settingsArea: AreaEntry = {
  name: "settings",
  panes: { settings: { sidebar: SettingsIndex } },
  details: { settings: SettingsSection },
};
