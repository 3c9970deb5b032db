import { Show, createSignal, onCleanup, onMount } from "solid-js";
import { fetchAccessInfo, setPreventSleep, startTunnel, stopTunnel, type AccessInfo } from "../core/api";
import { isImeComposing } from "../core/composerKeys";
import {
  clearRemoteConnection,
  errorText,
  isDesktop,
  openExternalUrl,
  parseShareLink,
  remoteHost,
  saveRemoteConnection,
  testRemoteConnection,
} from "../core/gateway";
import { t } from "../core/i18n";
import { isMacPlatform } from "../core/platform";
import { CONNECT_ERROR_KEYS, connectToShareLink, sharingView } from "./logic/access";
import { openedAway, platformKey } from "./logic/platformTexts";
import { Button } from "../core/kit/button";

const SHARE_LINK_EXAMPLE = "https://your-computer.tailnet.ts.net:8443/?token=…";

const away = openedAway(isDesktop(), typeof location === "undefined" ? "" : location.hostname);
const said = (key: string) => t(platformKey(key, isMacPlatform(), away));

function ShareThisComputer() {
  const [info, setInfo] = createSignal<AccessInfo | null>(null);
  const [busy, setBusy] = createSignal(false);
  const [sleepBusy, setSleepBusy] = createSignal(false);
  const [copied, setCopied] = createSignal(false);
  let copiedTimer: ReturnType<typeof setTimeout> | undefined;
  onCleanup(() => clearTimeout(copiedTimer));
  const view = () => sharingView(info());

  onMount(() => void fetchAccessInfo().then(setInfo, () => {}));

  async function tunnel(run: () => Promise<AccessInfo>) {
    if (busy()) return;
    setBusy(true);
    try {
      setInfo(await run());
    } catch {
      // the record stays as it was; the state line tells what is known
    } finally {
      setBusy(false);
    }
  }

  async function toggleSleep(enabled: boolean) {
    setSleepBusy(true);
    try {
      setInfo(await setPreventSleep(enabled));
    } catch {
      // the switch shows the last answered state
    } finally {
      setSleepBusy(false);
    }
  }

  async function copyLink() {
    const link = info()?.access_url;
    if (!link) return;
    try {
      await navigator.clipboard.writeText(link);
      setCopied(true);
      clearTimeout(copiedTimer);
      copiedTimer = setTimeout(() => setCopied(false), 1500);
    } catch {
      // no clipboard here: the link is shown as text
    }
  }

  return (
    <div class="settings-block remote-share">
      <h2 class="settings-block-title">{said("settings.remote_share_title")}</h2>
      <p class="settings-hint">{said("settings.mobile_hint")}</p>
      <label class="settings-switch-row">
        <span class="settings-switch-text">
          <span class="settings-row-label">{said("settings.prevent_sleep_title")}</span>
          <span class="settings-hint-small">{said("settings.prevent_sleep_hint")}</span>
        </span>
        <span class="settings-switch">
          <input
            type="checkbox"
            role="switch"
            data-switch="prevent-sleep"
            checked={view().sleepOn}
            disabled={!view().sleepSupported || sleepBusy()}
            onChange={(e) => {
              const wanted = e.currentTarget.checked;
              e.currentTarget.checked = view().sleepOn;
              void toggleSleep(wanted);
            }}
          />
          <span class="settings-switch-track" aria-hidden="true" />
        </span>
      </label>
      <Show when={!view().sleepSupported}>
        <p class="settings-note" data-note="sleep-unsupported">
          {said("settings.prevent_sleep_unsupported")}
        </p>
      </Show>
      <p class="remote-status" role="status">
        <span class="remote-dot" classList={{ on: view().running }} aria-hidden="true" />
        {view().running ? t("settings.mobile_status_running") : t("settings.mobile_status_stopped")}
      </p>
      <Show
        when={view().running}
        fallback={
          <div class="remote-stopped">
            <Show when={view().errorKey}>
              {(key) => (
                <p class="settings-inline-error" role="alert" data-error={info()?.tunnel?.error ?? ""}>
                  {said(key())}
                </p>
              )}
            </Show>
            <div class="settings-actions">
              <Show when={view().failed && info()?.tunnel?.setupUrl}>
                {(url) => (
                  <Button class="settings-button" onClick={() => void openExternalUrl(url()).catch(() => {})}>
                    {t("settings.mobile_setup_open")}
                  </Button>
                )}
              </Show>
              <Button class="settings-button" variant="primary" data-action="start-sharing" disabled={busy()} onClick={() => void tunnel(startTunnel)}>
                {busy() ? t("settings.mobile_starting") : t("settings.mobile_start")}
              </Button>
            </div>
          </div>
        }
      >
        <div class="remote-running">
          <Show when={info()?.qr_data_url}>{(src) => <img class="remote-qr" src={src()} width={240} height={240} alt={t("preferences.qr_alt")} />}</Show>
          <p class="settings-hint-small">{said("settings.mobile_scan")}</p>
          <Show when={info()?.tunnel?.url}>
            <code class="remote-url">{info()?.tunnel?.url}</code>
          </Show>
          <div class="settings-actions">
            <Button class="settings-button" onClick={() => void openExternalUrl(info()?.access_url ?? "").catch(() => {})}>
              {t("settings.mobile_open_url")}
            </Button>
            <Button class="settings-button" onClick={() => void copyLink()}>
              {copied() ? t("settings.mobile_copied") : t("settings.mobile_copy")}
            </Button>
            <Button class="settings-button" data-action="stop-sharing" disabled={busy()} onClick={() => void tunnel(stopTunnel)}>
              {said("settings.mobile_stop")}
            </Button>
          </div>
          <p class="settings-note">{t("settings.mobile_token_note")}</p>
        </div>
      </Show>
    </div>
  );
}

function ConnectToAnother() {
  const [link, setLink] = createSignal("");
  const [connecting, setConnecting] = createSignal(false);
  const [error, setError] = createSignal("");
  const host = remoteHost();

  async function connect() {
    if (connecting() || link().trim() === "") return;
    setError("");
    setConnecting(true);
    try {
      const result = await connectToShareLink(link(), {
        parse: (text) => parseShareLink(text),
        test: testRemoteConnection,
        save: saveRemoteConnection,
        reload: () => window.location.reload(),
      });
      if (result !== "saved") setError(said(CONNECT_ERROR_KEYS[result]));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setConnecting(false);
    }
  }

  return (
    <div class="settings-block remote-connect">
      <h2 class="settings-block-title">{said("settings.remote_connect_title")}</h2>
      <p class="settings-hint">{said("settings.connection_hint")}</p>
      <Show
        when={host}
        fallback={
          <form
            class="remote-connect-form"
            onSubmit={(e) => {
              e.preventDefault();
              void connect();
            }}
          >
            <label class="settings-field">
              <span class="settings-row-label">{t("settings.connection_link_label")}</span>
              <input
                class="settings-input kit-input"
                type="text"
                autocomplete="off"
                spellcheck={false}
                placeholder={SHARE_LINK_EXAMPLE}
                value={link()}
                onInput={(e) => setLink(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && isImeComposing(e)) e.preventDefault();
                }}
              />
            </label>
            <p class="settings-hint-small">{said("settings.connection_how_to")}</p>
            <Show when={error()}>
              <p class="settings-inline-error" role="alert">
                {error()}
              </p>
            </Show>
            <div class="settings-actions">
              <Button type="submit" class="settings-button" variant="primary" disabled={connecting() || link().trim() === ""}>
                {connecting() ? t("settings.connection_connecting") : t("settings.connection_connect")}
              </Button>
            </div>
          </form>
        }
      >
        <p class="remote-status">
          <span class="remote-dot on" aria-hidden="true" />
          {said("settings.connection_remote_title")} <code>{host}</code>
        </p>
        <div class="settings-actions">
          <Button
            class="settings-button"
            onClick={() => {
              clearRemoteConnection();
              window.location.reload();
            }}
          >
            {said("settings.connection_disconnect")}
          </Button>
        </div>
      </Show>
    </div>
  );
}

/** Sharing this computer's agent with a phone or another computer, and using another computer's agent. */
export function RemoteSection() {
  return (
    <div class="settings-remote">
      <ShareThisComputer />
      <ConnectToAnother />
    </div>
  );
}
