import { For, Show, createSignal, onCleanup, onMount } from "solid-js";
import { addGnomeShortcut, copyText, onShellStatus, shellStatus, type ShellStatus } from "../core/bridge";
import { isDesktop } from "../core/gateway";
import { t } from "../core/i18n";
import { confirmDialog } from "../main/frame/facade";
import { isMacPlatform } from "../core/platform";
import { platformKey } from "./logic/platformTexts";
import { shortcutGroups } from "./logic/shortcuts";
import { Button } from "../core/kit/button";

/** The number of tabs the window's digit shortcuts run over. */
const TAB_COUNT = 6;

/**
 * How the palette key works on this desktop session: through the desktop's
 * shortcut portal, an X11 key grab, or not at all — then with the command to
 * bind in the desktop's own keyboard settings, and on GNOME the offer to add it.
 */
export function PaletteKeyBlock() {
  const [status, setStatus] = createSignal<ShellStatus | null>(null);
  const [copied, setCopied] = createSignal(false);
  const [gnome, setGnome] = createSignal<"idle" | "added" | "failed">("idle");
  const [gnomeError, setGnomeError] = createSignal("");
  onMount(() => void shellStatus().then(setStatus));
  onCleanup(onShellStatus(setStatus));

  async function copy(command: string) {
    try {
      await copyText(command);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  }

  async function addToGnome() {
    const agreed = await confirmDialog(t("shortcuts.add_gnome_confirm"), { confirmLabel: t("shortcuts.add_gnome_ok") });
    if (!agreed) return;
    try {
      await addGnomeShortcut();
      setGnome("added");
    } catch (failure) {
      setGnomeError(failure instanceof Error ? failure.message : String(failure));
      setGnome("failed");
    }
  }

  return (
    <Show when={status()}>
      {(current) => (
        <div class="settings-block settings-palette-key" data-shortcut-way={current().shortcut.way}>
          <h2 class="settings-block-title">{t("shortcuts.palette_title")}</h2>
          <Show
            when={current().shortcut.way !== "none"}
            fallback={
              <>
                <p class="settings-hint">{t("shortcuts.palette_way_none")}</p>
                <div class="settings-command-row">
                  <code class="settings-command" data-palette-command>
                    {current().shortcut.command}
                  </code>
                  <Button class="settings-button" onClick={() => void copy(current().shortcut.command)}>
                    {copied() ? t("shortcuts.copied") : t("shortcuts.copy_command")}
                  </Button>
                </div>
                <Show when={current().shortcut.gnome}>
                  <div class="settings-actions">
                    <Button class="settings-button" data-action="add-gnome-shortcut" disabled={gnome() === "added"} onClick={() => void addToGnome()}>
                      {t("shortcuts.add_gnome")}
                    </Button>
                  </div>
                  <Show when={gnome() === "added"}>
                    <p class="settings-note" role="status">{t("shortcuts.gnome_added")}</p>
                  </Show>
                  <Show when={gnome() === "failed"}>
                    <p class="settings-inline-error" role="alert">{t("shortcuts.gnome_failed")}</p>
                    <details class="settings-update-details">
                      <summary>{t("settings.details")}</summary>
                      <code>{gnomeError()}</code>
                    </details>
                  </Show>
                </Show>
              </>
            }
          >
            <p class="settings-hint">
              {t(current().shortcut.way === "portal" ? "shortcuts.palette_way_portal" : "shortcuts.palette_way_x11")}
            </p>
            <p class="settings-note">
              {t("shortcuts.palette_key")} <kbd class="shortcut-cap">{current().shortcut.key}</kbd>
            </p>
          </Show>
        </div>
      )}
    </Show>
  );
}

/** The keyboard shortcuts, read-only, with this platform's key caps. */
export function ShortcutsSection() {
  const mac = isMacPlatform();
  return (
    <div class="settings-shortcuts">
      <p class="settings-hint">{t("settings.shortcut_hint")}</p>
      <Show when={isDesktop()}>
        <PaletteKeyBlock />
      </Show>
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
