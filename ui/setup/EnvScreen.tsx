import { For, Show, createSignal, onCleanup, onMount } from "solid-js";
import { checkEnvironment, copyText, openExternalUrlNative, openTerminalWithCommand, startGateway } from "../core/bridge";
import { errorText, parseShareLink, saveRemoteConnection, testRemoteConnection } from "../core/gateway";
import { t } from "../core/i18n";
import { isImeComposing } from "../core/composerKeys";
import { Dialog } from "../core/kit/dialog";
import {
  ENV_COPIED_MS,
  ENV_POLL_MS,
  actionCard,
  envCheckOutcome,
  envStatusRows,
  type EnvStatus,
} from "./logic/envStep";
import { REMOTE_ERROR_KEYS, connectRemote } from "./logic/stages";
import "./setup.css";

/** The form of a share link, shown as the remote field's placeholder. */
const SHARE_LINK_EXAMPLE = "https://your-mac.tailnet.ts.net:8443/?token=…";

/**
 * Shown while the gateway is not running: what the Mac has, the next step to take, and an
 * automatic start once the tools are there. Rechecks every few seconds and calls `onReady`
 * once the gateway answers.
 */
export function EnvScreen(props: { onReady: () => void }) {
  const [status, setStatus] = createSignal<EnvStatus | null>(null);
  const [starting, setStarting] = createSignal(false);
  const [copied, setCopied] = createSignal(false);
  let autoStartDone = false;
  let finished = false;
  let checking = false;
  let pollTimer: ReturnType<typeof setInterval> | undefined;
  let copiedTimer: ReturnType<typeof setTimeout> | undefined;

  function stopTimers(): void {
    clearInterval(pollTimer);
    clearTimeout(copiedTimer);
    pollTimer = copiedTimer = undefined;
  }

  function start(): void {
    if (starting()) return;
    setStarting(true);
    startGateway().catch(() => {});
  }

  async function check(): Promise<void> {
    // A check can take a while (login-shell captures); a tick that comes meanwhile is skipped.
    if (finished || checking) return;
    checking = true;
    let record: EnvStatus;
    try {
      record = await checkEnvironment();
    } catch {
      return;
    } finally {
      checking = false;
    }
    if (finished) return;
    setStatus(record);
    const outcome = envCheckOutcome(record, autoStartDone);
    if (outcome.ready) {
      finished = true;
      stopTimers();
      props.onReady();
      return;
    }
    if (outcome.autoStart) {
      autoStartDone = true;
      start();
    }
  }

  async function copy(command: string): Promise<void> {
    try {
      await copyText(command);
    } catch {
      return;
    }
    if (finished) return;
    setCopied(true);
    clearTimeout(copiedTimer);
    copiedTimer = setTimeout(() => setCopied(false), ENV_COPIED_MS);
  }

  onMount(() => {
    void check();
    pollTimer = setInterval(() => void check(), ENV_POLL_MS);
  });
  onCleanup(() => {
    finished = true;
    stopTimers();
  });

  const card = () => {
    const s = status();
    return s ? actionCard(s) : null;
  };

  return (
    <Dialog open onOpenChange={() => {}} closable={false} size="cover" labelledBy="env-title" class="env-screen">
      <div class="env-card">
        <h1 id="env-title" class="env-title">
          {t("env.title")}
        </h1>
        <p class="env-lead">{t("env.lead")}</p>

        <Show when={status()}>
          {(s) => (
            <ul class="env-status-list">
              <For each={envStatusRows(s())}>
                {(row) => (
                  <li class="env-status-row">
                    <span class={`env-status-mark ${row.ok ? "ok" : "missing"}`} aria-hidden="true">
                      {row.ok ? "✓" : "—"}
                    </span>
                    <span class="env-status-label">{row.labelIsKey ? t(row.label) : row.label}</span>
                    <span class="env-status-value" classList={{ "env-status-version": row.version !== null }}>
                      {row.version ?? (row.ok ? t("env.ready") : t("env.not_found"))}
                    </span>
                  </li>
                )}
              </For>
            </ul>
          )}
        </Show>

        <Show when={card()}>
          {(c) => (
            <section class="env-action-card">
              <h2 class="env-action-title">{t(c().instructions.titleKey)}</h2>
              <p class="env-action-hint">{t(c().instructions.hintKey)}</p>
              <Show when={c().showCommand && c().instructions.command}>
                {(command) => <pre class="env-command">{command()}</pre>}
              </Show>
              <div class="env-actions">
                <Show when={c().startButton}>
                  <button type="button" class="btn-primary env-start" disabled={starting()} onClick={start}>
                    {starting() ? t("env.starting") : t("env.start_auto")}
                  </button>
                </Show>
                <Show when={c().showCommand && c().instructions.command}>
                  {(command) => (
                    <>
                      <button type="button" class="btn env-copy" onClick={() => void copy(command())}>
                        {copied() ? t("env.copied") : t("env.copy")}
                      </button>
                      <button
                        type="button"
                        class="btn env-open-terminal"
                        onClick={() => openTerminalWithCommand(command()).catch(() => {})}
                      >
                        {t("env.open_terminal")}
                      </button>
                    </>
                  )}
                </Show>
                <Show when={c().linkButton && c().instructions.link}>
                  {(link) => (
                    <button
                      type="button"
                      class="btn-primary env-open-site"
                      onClick={() => openExternalUrlNative(link().url).catch(() => {})}
                    >
                      {`${t("env.open_site")}: ${link().label}`}
                    </button>
                  )}
                </Show>
              </div>
            </section>
          )}
        </Show>

        <p class="env-footer">{t("env.auto_recheck")}</p>
        <RemoteAlternative />
      </div>
    </Dialog>
  );
}

/** Connecting this window to the agent on another Mac instead of installing anything here. */
function RemoteAlternative() {
  const [open, setOpen] = createSignal(false);
  const [link, setLink] = createSignal("");
  const [connecting, setConnecting] = createSignal(false);
  const [error, setError] = createSignal("");

  async function connect(): Promise<void> {
    if (connecting() || link().trim() === "") return;
    setError("");
    setConnecting(true);
    try {
      const result = await connectRemote(link(), {
        parseShareLink: (text) => parseShareLink(text),
        testRemoteConnection,
        saveRemoteConnection,
        reload: () => window.location.reload(),
      });
      if (result !== "saved") setError(t(REMOTE_ERROR_KEYS[result]));
    } catch (failure) {
      // the link was fine but could not be kept (storage unavailable)
      setError(errorText(failure));
    } finally {
      setConnecting(false);
    }
  }

  return (
    <div class="env-remote">
      <Show
        when={open()}
        fallback={
          <button type="button" class="btn-text env-remote-toggle" onClick={() => setOpen(true)}>
            {t("env.connect_remote")}
          </button>
        }
      >
        <form
          class="env-remote-form"
          onSubmit={(e) => {
            e.preventDefault();
            void connect();
          }}
        >
          <p class="env-remote-how">{t("settings.connection_how_to")}</p>
          <input
            class="env-remote-input"
            type="text"
            autocomplete="off"
            spellcheck={false}
            aria-label={t("settings.connection_link_label")}
            placeholder={SHARE_LINK_EXAMPLE}
            value={link()}
            onInput={(e) => setLink(e.currentTarget.value)}
            onKeyDown={(e) => {
              // Enter submits the form; not while an input method is confirming a conversion.
              if (e.key === "Enter" && isImeComposing(e)) e.preventDefault();
            }}
          />
          <Show when={error()}>
            <p class="env-remote-error" role="alert">
              {error()}
            </p>
          </Show>
          <button type="submit" class="btn-primary env-remote-connect" disabled={connecting() || link().trim() === ""}>
            {connecting() ? t("settings.connection_connecting") : t("settings.connection_connect")}
          </button>
        </form>
      </Show>
    </div>
  );
}
