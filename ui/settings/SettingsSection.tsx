import "./settings.css";
import { Show } from "solid-js";
import { Dynamic } from "solid-js/web";
import { t } from "../core/i18n";
import type { Detail } from "../main/frame/facade";
import { SECTION_TITLE_KEYS, shownSection } from "./sections";
import { availableSections, sectionView } from "./sectionViews";


/** One settings section: its title and body. An unknown or not yet shown section falls back to the first one. */
export function SettingsSection(props: { detail: Detail }) {
  const section = () => (props.detail.kind === "settings" ? shownSection(props.detail.section, availableSections()) : null);
  return (
    <Show when={section()}>
      {(key) => (
        <section class="settings-section" data-section={key()}>
          <h1 class="settings-section-title">{t(SECTION_TITLE_KEYS[key()])}</h1>
          <Dynamic component={sectionView(key())} />
        </section>
      )}
    </Show>
  );
}
