import { For, Match, Show, Switch, createResource, createSignal, onCleanup, onMount } from "solid-js";
import { fetchAppInfo, gatewayHealth, restartService } from "../core/api";
import {
  appVersion,
  checkForUpdate,
  downloadAndInstallUpdate,
  onUpdateProgress,
  restartIntoUpdate,
  retrySkippedUpdate,
  updateStatus,
} from "../core/bridge";
import { errorText, isDesktop, isRemote, openExternalUrl } from "../core/gateway";
import { currentLanguage, t } from "../core/i18n";
import { runRestart, type RestartState } from "./logic/restart";
import { createUpdateBlock, progressPercent } from "./updateBlock";
import { Button } from "../core/kit/button";

/** Where a person downloads the latest build by hand. */
export const RELEASE_PAGE_URL = "https://desktop-updates.korvel.dev/";

/** The product's overview page, in the page's language. */
export const DOCS_URL = "https://korvel.dev/docs/";

/** The shell's own words behind a toggle, under a line in the interface's language. */
function Details(props: { text: string }) {
  return (
    <Show when={props.text}>
      <details class="settings-update-details">
        <summary>{t("settings.details")}</summary>
        <code>{props.text}</code>
      </details>
    </Show>
  );
}

function DownloadLink() {
  return (
    <button
      type="button"
      class="settings-link-button"
      onClick={() => void openExternalUrl(RELEASE_PAGE_URL).catch(() => {})}
    >
      {t("settings.update_download")} <span aria-hidden="true">↗</span>
    </button>
  );
}

function UpdateBlock() {
  const block = createUpdateBlock({
    check: checkForUpdate,
    install: downloadAndInstallUpdate,
    restart: restartIntoUpdate,
    onProgress: onUpdateProgress,
    status: updateStatus,
    retry: retrySkippedUpdate,
  });
  onMount(() => void block.check());
  const runningText = () => {
    const percent = progressPercent(block.progress());
    return percent === null ? t("settings.update_running") : `${t("settings.update_running")} ${percent}%`;
  };
  return (
    <div class="settings-update" aria-live="polite">
      <Show when={block.skipped()}>
        {(version) => (
          <div class="settings-update-skipped" role="alert">
            <p>
              {t("settings.update_skipped")} <strong>v{version()}</strong>
            </p>
            <div class="settings-actions">
              <Button class="settings-button" data-action="retry-update" onClick={() => void block.retry()}>
                {t("settings.update_try_again")}
              </Button>
            </div>
            <Details text={block.retryError()} />
          </div>
        )}
      </Show>
      <Show when={block.checked()}>
        <Switch>
          <Match when={block.mode() === "package"}>
            <p class="settings-update-line" data-update-mode="package">{t("settings.update_by_package")}</p>
          </Match>
          <Match when={block.mode() === "off"}>
            <p class="settings-update-line" data-update-mode="off">{t("settings.update_off_build")}</p>
          </Match>
          <Match when={block.offer()}>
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
                      <Details text={block.error()} />
                    </div>
                  }
                >
                  <Button
                    class="settings-button" variant="primary"
                    disabled={block.state() === "working"}
                    onClick={() => void block.updateNow()}
                  >
                    {block.state() === "working" ? runningText() : t("settings.update_now")}
                  </Button>
                </Show>
              </>
            )}
          </Match>
          <Match when={block.checkError()}>
            <p class="settings-update-line settings-update-failed">{t("settings.update_check_failed")}</p>
            <Details text={block.checkError()} />
          </Match>
          <Match when={true}>
            <p class="settings-update-line">{t("settings.up_to_date")}</p>
          </Match>
        </Switch>
      </Show>
      <Show when={block.mode() === "on" || block.skipped()}>
        <DownloadLink />
      </Show>
    </div>
  );
}

/** Restarting the background service, then reloading once it answers again. */
function ServiceBlock() {
  const [state, setState] = createSignal<RestartState>("idle");
  let alive = true;
  onCleanup(() => {
    alive = false;
  });
  const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

  async function restart() {
    if (state() === "working" || state() === "restarting") return;
    const expected = isDesktop() && !isRemote() ? await appVersion().catch(() => null) : null;
    await runRestart({
      restart: () => restartService(),
      expectedVersion: expected,
      appVersion: async () => (await fetchAppInfo()).version,
      healthy: async () => (await gatewayHealth()).ok,
      reload: () => {
        if (alive) window.location.reload();
      },
      sleep,
      now: () => Date.now(),
      onState: (next) => {
        if (alive) setState(next);
      },
    });
  }

  return (
    <div class="settings-block settings-service">
      <h2 class="settings-block-title">{t("settings.service_title")}</h2>
      <p class="settings-hint">{t("settings.service_hint")}</p>
      <Show
        when={state() !== "restarting"}
        fallback={
          <p class="settings-note" role="status">
            {t("settings.service_restarting")}
          </p>
        }
      >
        <div class="settings-actions">
          <Button class="settings-button" data-action="restart-service" disabled={state() === "working"} onClick={() => void restart()}>
            {state() === "working" ? t("settings.service_restarting") : t("settings.service_restart")}
          </Button>
        </div>
        <Show when={state() === "manual" || state() === "dev"}>
          <div class="settings-service-manual" role="alert">
            <p>{t(state() === "dev" ? "settings.service_dev" : "settings.service_manual")}</p>
            <code class="settings-command">{t("settings.service_command")}</code>
          </div>
        </Show>
      </Show>
    </div>
  );
}

/** Version and folders of this installation; on the desktop, the application's own update. */
export function InfoSection() {
  const [error, setError] = createSignal("");
  const [info] = createResource(() =>
    fetchAppInfo().catch((failure) => {
      setError(errorText(failure));
      return null;
    }),
  );
  const rows = () => {
    const i = info();
    if (!i) return [];
    return [
      ["settings.app_workspace", i.workspace || "—"],
      ["settings.app_notes_dir", i.notes_dir || "—"],
      ["settings.app_skill_outputs", i.skill_outputs_dir || "—"],
      ["settings.app_chat_model", i.chat_model_id || "—"],
      ["settings.app_locale", i.locale || "auto"],
    ] as [string, string][];
  };
  return (
    <div class="settings-info">
      <Show when={error()}>
        <p class="settings-inline-error" role="alert">
          {error()}
        </p>
      </Show>
      <Show when={info() !== undefined}>
        <dl class="settings-info-rows">
          <div class="settings-info-row">
            <dt>{t("settings.app_version")}</dt>
            <dd>{info()?.version ? `v${info()?.version}` : "—"}</dd>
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
      <ServiceBlock />
      <button
        type="button"
        class="settings-link-button settings-docs"
        onClick={() => void openExternalUrl(`${DOCS_URL}?lang=${currentLanguage}`).catch(() => {})}
      >
        {t("settings.docs_open")} <span aria-hidden="true">↗</span>
      </button>
    </div>
  );
}
