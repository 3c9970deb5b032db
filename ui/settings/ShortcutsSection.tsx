import { For } from "solid-js";
import { isDesktop } from "../core/gateway";
import { t } from "../core/i18n";
import { isMacPlatform } from "../core/platform";
import { platformKey } from "./logic/platformTexts";
import { shortcutGroups } from "./logic/shortcuts";

/** The number of tabs the window's digit shortcuts run over. */
const TAB_COUNT = 6;

/** The keyboard shortcuts, read-only, with this platform's key caps. */
export function ShortcutsSection() {
  const mac = isMacPlatform();
  return (
    <div class="settings-shortcuts">
      <p class="settings-hint">{t("settings.shortcut_hint")}</p>
      <For each={shortcutGroups(mac, TAB_COUNT, isDesktop())}>
        {(group) => (
          <div class="settings-block">
            <h2 class="settings-block-title">{t(platformKey(group.title, mac))}</h2>
            <dl class="shortcut-list">
              <For each={group.rows}>
                {(row) => (
                  <div class="shortcut-row">
                    <dt class="shortcut-keys">
                      <For each={row.keys}>{(cap) => <kbd class="shortcut-cap">{cap}</kbd>}</For>
                    </dt>
                    <dd class="shortcut-text">{t(row.description)}</dd>
                  </div>
                )}
              </For>
            </dl>
          </div>
        )}
      </For>
    </div>
  );
}
