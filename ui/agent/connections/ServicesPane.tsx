// Settings → External services: one row per outside service with its status,
// a connect form for a pasted token or for a Google authorisation, and the
// wait for that authorisation to finish in the browser.
import { For, Index, Show, createSignal, onCleanup, onMount } from "solid-js";
import { connectExternalService, disconnectConnection, startGoogleAuth, type ConnectionProvider } from "../../core/api";
import { errorText, isDesktop, openExternalUrl } from "../../core/gateway";
import { t } from "../../core/i18n";
import { isMacPlatform } from "../../core/platform";
import { agentStore } from "../../core/stores/agentStore";
import { Menu } from "../../core/kit/menu";
import { GOOGLE_OAUTH, GOOGLE_POLL_MS, GOOGLE_POLL_ROUNDS, connectionOf, googleAuthorised, guideSteps, offersMenu, serviceProviders, serviceStatus } from "./rules";
import { Button } from "../../core/kit/button";
import { Problem, TextInput } from "../../core/kit/field";
import { Empty } from "../../core/kit/empty";
import { Card } from "../../core/kit/card";

/**
 * Where credentials go, said truthfully: the keychain only where the desktop
 * app runs on macOS; elsewhere the service on the computer keeps them.
 */
const storageLead = () => (isDesktop() && isMacPlatform() ? t("conn.external_lead") : t("connections.external_lead"));

export function ServicesPane() {
  const [openForm, setOpenForm] = createSignal<string | null>(null);
  const [token, setToken] = createSignal("");
  const [clientId, setClientId] = createSignal("");
  const [clientSecret, setClientSecret] = createSignal("");
  const [sending, setSending] = createSignal(false);
  const [error, setError] = createSignal("");
  const [awaited, setAwaited] = createSignal<string | null>(null);

  let waitTimer: ReturnType<typeof setTimeout> | undefined;
  let waitRun = 0;

  function stopWait(): void {
    waitRun += 1;
    clearTimeout(waitTimer);
    waitTimer = undefined;
    setAwaited(null);
  }

  /** Refreshes every few seconds until the provider is connected or the rounds run out; a newer wait replaces this one. */
  function waitForGoogle(provider: string): void {
    stopWait();
    const run = waitRun;
    setAwaited(provider);
    let round = 0;
    const tick = async () => {
      if (run !== waitRun) return;
      round += 1;
      await agentStore.refreshConnections();
      if (run !== waitRun) return;
      if (googleAuthorised(connectionOf(agentStore.connections(), provider)) || round >= GOOGLE_POLL_ROUNDS) {
        stopWait();
        return;
      }
      waitTimer = setTimeout(() => void tick(), GOOGLE_POLL_MS);
    };
    waitTimer = setTimeout(() => void tick(), GOOGLE_POLL_MS);
  }

  onMount(() => void agentStore.refreshConnections());
  onCleanup(() => {
    stopWait();
  });

  function toggleForm(provider: string | null): void {
    setOpenForm((current) => (current === provider ? null : provider));
    setError("");
    setToken("");
    setClientId("");
    setClientSecret("");
  }

  async function saveToken(provider: string): Promise<void> {
    const value = token().trim();
    if (sending() || !value) return;
    setSending(true);
    setError("");
    try {
      await connectExternalService({ provider, token: value });
      setOpenForm(null);
      setToken("");
      await agentStore.refreshConnections();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  }

  async function authorise(provider: string): Promise<void> {
    const id = clientId().trim();
    const secret = clientSecret().trim();
    if (sending() || !id || !secret) return;
    setSending(true);
    setError("");
    try {
      const url = await startGoogleAuth({ provider, client_id: id, client_secret: secret });
      await openExternalUrl(url);
      toggleForm(null);
      waitForGoogle(provider);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  }

  async function disconnect(provider: string): Promise<void> {
    const connection = connectionOf(agentStore.connections(), provider);
    if (!connection) return;
    setError("");
    try {
      await disconnectConnection(connection.id);
      await agentStore.refreshConnections();
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  function ConnectForm(props: { provider: ConnectionProvider }) {
    const steps = () => guideSteps(props.provider.provider, t);
    const google = () => props.provider.auth_kind === GOOGLE_OAUTH;
    return (
      <div class="conn-service-form">
        <Show when={props.provider.description}>
          <p class="conn-service-desc">{props.provider.description}</p>
        </Show>
        <Show when={props.provider.help_url}>
          {(url) => (
            <a
              class="conn-help-link"
              href={url()}
              target="_blank"
              rel="noopener noreferrer"
              onClick={(e) => {
                e.preventDefault();
                void openExternalUrl(url()).catch(() => {});
              }}
            >
              {t("conn.help_link")} ↗
            </a>
          )}
        </Show>
        <Show when={steps().length > 0}>
          <h3 class="conn-guide-title">{t("conn.guide_title")}</h3>
          <ol class="conn-guide">
            <For each={steps()}>{(step) => <li>{step}</li>}</For>
          </ol>
        </Show>
        <Show
          when={google()}
          fallback={
            <div class="conn-form-row">
              <TextInput
                class="conn-input conn-token"
                type="password"
                autocomplete="off"
                spellcheck={false}
                value={token()}
                placeholder={t("conn.token_placeholder")}
                aria-label={t("conn.token_placeholder")}
                onInput={(e) => setToken(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && !e.isComposing && e.keyCode !== 229) void saveToken(props.provider.provider);
                }}
              />
              <Button
                class="conn-save-token"
                variant="primary"
                disabled={sending() || !token().trim()}
                onClick={() => void saveToken(props.provider.provider)}
              >
                {sending() ? t("conn.saving") : t("conn.connect_save_token")}
              </Button>
            </div>
          }
        >
          <p class="conn-google-lead">{t("conn.google_lead")}</p>
          <div class="conn-form-col">
            <TextInput
              class="conn-input conn-client-id"
              type="text"
              autocomplete="off"
              spellcheck={false}
              value={clientId()}
              placeholder={t("conn.google_client_id")}
              aria-label={t("conn.google_client_id")}
              onInput={(e) => setClientId(e.currentTarget.value)}
            />
            <TextInput
              class="conn-input conn-client-secret"
              type="password"
              autocomplete="off"
              spellcheck={false}
              value={clientSecret()}
              placeholder={t("conn.google_client_secret")}
              aria-label={t("conn.google_client_secret")}
              onInput={(e) => setClientSecret(e.currentTarget.value)}
            />
            <Button
              class="conn-google-auth"
              variant="primary"
              disabled={sending() || !clientId().trim() || !clientSecret().trim()}
              onClick={() => void authorise(props.provider.provider)}
            >
              {sending() ? t("conn.saving") : t("conn.google_auth")}
            </Button>
          </div>
        </Show>
      </div>
    );
  }

  function ServiceRow(props: { provider: ConnectionProvider }) {
    const id = () => props.provider.provider;
    const connection = () => connectionOf(agentStore.connections(), id());
    const masked = () => {
      const value = connection()?.meta?.masked;
      return connection()?.has_secret && typeof value === "string" ? value : "";
    };
    return (
      <li class="kit-row conn-service" data-provider={id()} classList={{ open: openForm() === id() }}>
        <div class="conn-service-head">
          <span class="kit-row-text">
            <span class="kit-row-title conn-row-label">{props.provider.label || id()}</span>
            <span class="conn-service-status" data-status={serviceStatus(connection())}>
              {t(serviceStatus(connection()))}
              <Show when={masked()}>
                <span class="conn-masked"> · {masked()}</span>
              </Show>
            </span>
            <Show when={awaited() === id()}>
              <span class="conn-google-waiting" role="status">
                {t("conn.google_waiting")}
                <button type="button" class="conn-link-btn conn-google-cancel" onClick={stopWait}>
                  {t("confirm.cancel")}
                </button>
              </span>
            </Show>
          </span>
          <Show
            when={offersMenu(connection())}
            fallback={
              <Button class="conn-connect" aria-expanded={openForm() === id()} onClick={() => toggleForm(id())}>
                {openForm() === id() ? t("confirm.cancel") : t("conn.connect")}
              </Button>
            }
          >
            <Menu
              label={t("conn.menu")}
              triggerClass="conn-menu-btn"
              class="conn-menu"
              items={[
                { class: "conn-menu-item conn-item-update", label: t("conn.update"), onSelect: () => toggleForm(id()) },
                { class: "conn-menu-item conn-item-disconnect", label: t("conn.disconnect"), onSelect: () => disconnect(id()) },
              ]}
            />
          </Show>
        </div>
        <Show when={openForm() === id()}>
          <ConnectForm provider={props.provider} />
        </Show>
      </li>
    );
  }

  return (
    <div class="conn-pane conn-services">
      {/* The settings page already titles this section with the same words. */}
      <h2 class="visually-hidden">{t("conn.external_services")}</h2>
      <p class="conn-lead">{storageLead()}</p>
      <Problem class="conn-error" role="alert">
        {error()}
      </Problem>
      <Show when={serviceProviders(agentStore.providers()).length > 0} fallback={<Empty class="conn-empty">{t("conn.no_external")}</Empty>}>
        <Card as="ul" class="conn-list">
          <Index each={serviceProviders(agentStore.providers())}>{(provider) => <ServiceRow provider={provider()} />}</Index>
        </Card>
      </Show>
    </div>
  );
}
