import { For, Show, createResource, onMount } from "solid-js";
import { fetchAppInfo } from "../core/api";
import {
  checkForUpdate,
  downloadAndInstallUpdate,
  onUpdateProgress,
  restartIntoUpdate,
} from "../core/bridge";
import { isDesktop, openExternalUrl } from "../core/gateway";
import { t } from "../core/i18n";
import { createUpdateBlock, progressPercent } from "./updateBlock";

/** Where a person downloads the latest build by hand. */
export const RELEASE_PAGE_URL = "https://desktop-updates.korvel.dev/";

function UpdateBlock() {
  const block = createUpdateBlock({
    check: checkForUpdate,
    install: downloadAndInstallUpdate,
    restart: restartIntoUpdate,
    onProgress: onUpdateProgress,
  });
  onMount(() => void block.check());
  const runningText = () => {
    const percent = progressPercent(block.progress());
    return percent === null ? t("settings.update_running") : `${t("settings.update_running")} ${percent}%`;
  };
  return (
    <div class="settings-update" aria-live="polite">
      <Show when={block.checked()}>
        <Show
          when={block.offer()}
          fallback={
            <Show when={block.checkError()} fallback={<p class="settings-update-line">{t("settings.up_to_date")}</p>}>
              <p class="settings-update-line settings-update-failed">
                {t("settings.update_check_failed")} {block.checkError()}
              </p>
            </Show>
          }
        >
          {(offer) => (
            <>
              <p class="settings-update-line">
                {t("settings.update_available")} <strong>v{offer().version}</strong>
              </p>
              <Show
                when={block.state() !== "manual"}
                fallback={
                  <div class="settings-update-manual" role="alert">
                    <p>{t("settings.update_reinstall_hint")}</p>
                    <p class="settings-update-reason">{block.error()}</p>
                  </div>
                }
              >
                <button
                  type="button"
                  class="settings-button button-outline primary"
                  disabled={block.state() === "working"}
                  onClick={() => void block.updateNow()}
                >
                  {block.state() === "working" ? runningText() : t("settings.update_now")}
                </button>
              </Show>
            </>
          )}
        </Show>
      </Show>
      <button
        type="button"
        class="settings-link-button"
        onClick={() => void openExternalUrl(RELEASE_PAGE_URL).catch(() => {})}
      >
        {t("settings.update_download")} <span aria-hidden="true">↗</span>
      </button>
    </div>
  );
}

/** Version and folders of this installation; on the desktop, the application's own update. */
export function InfoSection() {
  const [info] = createResource(() => fetchAppInfo().catch(() => null));
  const rows = () => {
    const i = info();
    if (!i) return [];
    return [
      ["settings.app_workspace", i.workspace],
      ["settings.app_notes_dir", i.notes_dir],
      ["settings.app_skill_outputs", i.skill_outputs_dir],
      ["settings.app_locale", i.locale],
    ].filter((row): row is [string, string] => typeof row[1] === "string" && row[1] !== "");
  };
  return (
    <div class="settings-info">
      <Show when={info() !== undefined}>
        <dl class="settings-info-rows">
          <div class="settings-info-row">
            <dt>{t("settings.app_version")}</dt>
            <dd>{info()?.version || "—"}</dd>
          </div>
          <For each={rows()}>
            {([key, value]) => (
              <div class="settings-info-row">
                <dt>{t(key)}</dt>
                <dd>
                  <code>{value}</code>
                </dd>
              </div>
            )}
          </For>
        </dl>
        <Show when={isDesktop()}>
          <UpdateBlock />
        </Show>
      </Show>
    </div>
  );
}
