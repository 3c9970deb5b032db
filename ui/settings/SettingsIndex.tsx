import "./settings.css";
import { For, Show, type JSX } from "solid-js";
import { t } from "../core/i18n";
import {
  ArchiveIcon,
  BookIcon,
  ChatIcon,
  CheckSquareIcon,
  CpuIcon,
  FolderIcon,
  GlobeIcon,
  InfoIcon,
  KeyIcon,
  KeyboardIcon,
  PaletteIcon,
  PlugIcon,
  SparkIcon,
  type IconProps,
} from "../core/icons";
import { confirmDialog, detail, openSettingsSection, updateAvailable } from "../main/frame/facade";
import { mayLeave } from "./logic/leaveGuard";
import { SECTION_TITLE_KEYS, indexSections, shownSection, type SectionKey } from "./sections";
import { availableSections } from "./sectionViews";

/** Each index entry's icon. */
export const SECTION_ICONS: Record<SectionKey, (props: IconProps) => JSX.Element> = {
  memory: BookIcon,
  grow: SparkIcon,
  skills: CheckSquareIcon,
  models: CpuIcon,
  env: KeyIcon,
  projects: FolderIcon,
  channels: ChatIcon,
  externalServices: PlugIcon,
  remote: GlobeIcon,
  appearance: PaletteIcon,
  shortcuts: KeyboardIcon,
  backup: ArchiveIcon,
  info: InfoIcon,
};


/** The settings tab's list: one entry per section this version shows. */
export function SettingsIndex() {
  const current = () => {
    const d = detail();
    return d.kind === "settings" ? shownSection(d.section, availableSections()) : null;
  };
  // Unsaved edits in the open section are dropped only with the user's consent.
  async function open(key: string) {
    if (current() === key) return;
    const leave = await mayLeave(() => confirmDialog(t("preferences.leave_unsaved"), { confirmLabel: t("preferences.leave_confirm") }));
    if (leave) openSettingsSection(key);
  }
  return (
    <nav class="settings-index" aria-label={t("tabs.settings")}>
      <For each={indexSections(availableSections())}>
        {(key) => (
          <button
            type="button"
            class="settings-index-item kit-plain kit-item"
            classList={{ active: current() === key }}
            aria-current={current() === key ? "page" : undefined}
            data-section={key}
            onClick={() => void open(key)}
          >
            {SECTION_ICONS[key]({ class: "settings-index-icon" })}
            <span class="settings-index-title">{t(SECTION_TITLE_KEYS[key])}</span>
            <Show when={key === "info" && updateAvailable()}>
              <span class="settings-index-badge" role="img" aria-label={t("settings.update_available")} />
            </Show>
          </button>
        )}
      </For>
    </nav>
  );
}
