import { For, Match, Show, Switch, createMemo, createSignal, onMount } from "solid-js";
import { createStore } from "solid-js/store";
import {
  addModel,
  completeSetup,
  fetchCliStatus,
  listEnvKeys,
  listModels,
  listOllamaModels,
  saveEnvKeys,
  setRoleModel,
  useOllamaModel,
  type ModelEntry,
  type ModelProvider,
} from "../core/api";
import { errorText, isDesktop, isRemote } from "../core/gateway";
import { t } from "../core/i18n";
import { modelStore } from "../core/stores/modelStore";
import {
  API_KEY_PROVIDERS,
  buildModelOptions,
  builderOptionLabel,
  defaultBuilderModel,
  defaultChatModel,
  finishSetup,
  isMacPlatform,
  keptChoice,
  keysAtHand,
  keysHintKey,
  nextStep,
  nothingConnected,
  previousStep,
  recommendedBuilderModel,
  type CredentialTab,
  type WizardStep,
} from "./logic/wizard";
import { Chip } from "../core/kit/chip";
import { Tabs } from "../core/kit/tabs";
import { Dialog } from "../core/kit/dialog";
import "./setup.css";

const TABS: ReadonlyArray<{ id: CredentialTab; key: string }> = [
  { id: "cli", key: "setup.tab_cli" },
  { id: "api", key: "setup.tab_api" },
  { id: "ollama", key: "setup.tab_local" },
];


/**
 * First-run set-up over the main window: connect an AI provider, then choose the chat and
 * skill-building models. Nothing is stored until "Finish setup"; `onDone` follows a successful
 * finish.
 */
export function SetupWizard(props: { onDone: () => void }) {
  const [step, setStep] = createSignal<WizardStep>("welcome");
  const [tab, setTab] = createSignal<CredentialTab>("cli");
  const [keys, setKeys] = createStore<Record<string, string>>({});
  const [ollama, setOllama] = createSignal<{ running: boolean; models: string[] }>({ running: false, models: [] });
  const [cli, setCli] = createSignal({ codex: false, claude_code: false });
  const [storedKeys, setStoredKeys] = createSignal<string[]>([]);
  const [registry, setRegistry] = createSignal<{ chat: string; builder: string; models: ModelEntry[]; providers: ModelProvider[] }>({
    chat: "",
    builder: "",
    models: [],
    providers: [],
  });
  // The user's picks; null until a select is changed. The lists follow what
  // the user has, so a pick no longer offered falls back to the default.
  const [pickedChat, setChat] = createSignal<string | null>(null);
  const [pickedBuilder, setBuilder] = createSignal<string | null>(null);
  const [saving, setSaving] = createSignal(false);
  const [error, setError] = createSignal("");
  // "Next" with nothing connected warns first; pressing it again goes on.
  const [warned, setWarned] = createSignal(false);
  const keysHint = keysHintKey({ desktop: isDesktop(), remote: isRemote(), mac: isMacPlatform(globalThis.navigator) });
  const unconnected = createMemo(() =>
    nothingConnected({ cli: cli(), ollama: ollama(), entered: keys, stored: storedKeys() }),
  );
  const options = createMemo(() =>
    buildModelOptions(registry().models, registry().providers, {
      cli: cli(),
      ollama: ollama(),
      keys: keysAtHand(keys, storedKeys()),
    }),
  );
  const recommended = createMemo(() => recommendedBuilderModel(registry().models, options()));
  const chat = createMemo(() => keptChoice(pickedChat(), options(), defaultChatModel(registry().chat, options())));
  const builder = createMemo(() =>
    keptChoice(pickedBuilder(), options(), defaultBuilderModel(registry().models, options(), registry().builder)),
  );
  const showWarning = () => warned() && unconnected();

  onMount(async () => {
    const [registry, local, cliStatus, stored] = await Promise.all([
      listModels().catch(() => ({ chat: "", builder: "", available: [] as ModelEntry[], providers: [] as ModelProvider[] })),
      listOllamaModels(),
      fetchCliStatus(),
      listEnvKeys().catch(() => []),
    ]);
    setOllama(local);
    setCli(cliStatus);
    setStoredKeys(stored.map((key) => key.name));
    setRegistry({
      chat: registry.chat,
      builder: registry.builder,
      models: registry.available.filter((m) => m.enabled),
      providers: registry.providers ?? [],
    });
  });

  function goTo(next: WizardStep): void {
    setWarned(false);
    setStep(next);
  }

  function providersNext(): void {
    if (unconnected() && !warned()) {
      setWarned(true);
      return;
    }
    goTo(nextStep("providers"));
  }

  async function addProviderModel(provider: string): Promise<string> {
    // A gateway may register a model itself when the provider's key arrives: use that one.
    const now = await listModels().catch(() => null);
    const registered = now?.available.find((m) => m.enabled && m.provider === provider);
    if (registered) return registered.id;
    const model = registry().providers.find((p) => p.id === provider)?.default_model;
    const id = await addModel({ provider, ...(typeof model === "string" && model ? { model } : {}) });
    if (!id) throw new Error(`no model entry was added for ${provider}`);
    return id;
  }

  async function finish(): Promise<void> {
    if (saving()) return;
    setSaving(true);
    setError("");
    const result = await finishSetup(
      { keys: { ...keys }, chat: chat(), builder: builder() },
      { saveEnvKeys, setRoleModel, useOllamaModel, addProviderModel, completeSetup },
    );
    if (result.ok) {
      // The header's model select and the other model choices read the store: bring it up to date now.
      void modelStore.refresh();
      props.onDone();
      return;
    }
    setError(errorText(result.error));
    setSaving(false);
  }

  return (
    <Dialog open onOpenChange={() => {}} closable={false} size="cover" labelledBy="setup-title" class="setup-screen">
      <div class="setup-card">
        <header class="setup-header">
          <img class="setup-icon" src="/icon.png" alt="" draggable={false} width="48" height="48" />
          <h1 id="setup-title" class="setup-title">
            {t("setup.title")}
          </h1>
        </header>

        <Switch>
          <Match when={step() === "welcome"}>
            <div class="setup-body">
              <p class="setup-lead">{t("setup.welcome_lead")}</p>
              <ol class="setup-welcome-list">
                <li>{t("setup.welcome_item_providers")}</li>
                <li>{t("setup.welcome_item_model")}</li>
              </ol>
            </div>
            <div class="setup-buttons">
              <button type="button" class="btn-primary setup-next" onClick={() => goTo(nextStep("welcome"))}>
                {t("setup.get_started")}
              </button>
            </div>
          </Match>

          <Match when={step() === "providers"}>
            <div class="setup-body">
              <p class="setup-lead">{t("setup.providers_lead")}</p>
              <Tabs
                label={t("setup.tabs_label")}
                class="setup-tabs"
                panelClass="setup-tab-panel"
                value={tab()}
                onChange={setTab}
                tabs={TABS.map((item) => ({ value: item.id, label: t(item.key) }))}
              >
                <p class="setup-note">{t("setup.capability_note")}</p>
                <Switch>
                  <Match when={tab() === "cli"}>
                    <ul class="setup-cli-list">
                      <CliRow name="codex" installed={cli().codex} />
                      <CliRow name="claude code" installed={cli().claude_code} />
                    </ul>
                  </Match>
                  <Match when={tab() === "api"}>
                    <p class="setup-hint">{t(keysHint)}</p>
                    <p class="setup-note">{t("setup.api_limit_note")}</p>
                    <div class="setup-keys">
                      <For each={API_KEY_PROVIDERS}>
                        {(provider) => (
                          <label class="setup-key-field">
                            <span class="setup-key-label">{provider.label}</span>
                            <input
                              type="password"
                              class="setup-key-input"
                              name={provider.env}
                              autocomplete="off"
                              spellcheck={false}
                              placeholder={provider.placeholder}
                              value={keys[provider.env] ?? ""}
                              onInput={(e) => setKeys(provider.env, e.currentTarget.value)}
                            />
                          </label>
                        )}
                      </For>
                    </div>
                  </Match>
                  <Match when={tab() === "ollama"}>
                    <Show when={ollama().running} fallback={<p class="setup-hint">{t("setup.ollama_not_running")}</p>}>
                      <p class="setup-hint">{t("setup.ollama_running")}</p>
                      <ul class="setup-ollama-list">
                        <For each={ollama().models}>{(name) => <li>{name}</li>}</For>
                      </ul>
                      <p class="setup-note">{t("setup.ollama_pick_hint")}</p>
                    </Show>
                  </Match>
                </Switch>
              </Tabs>
            </div>
            <Show when={showWarning()}>
              <p class="setup-warning" role="alert">
                {t("setup.nothing_connected")}
              </p>
            </Show>
            <div class="setup-buttons">
              <button type="button" class="btn setup-back" onClick={() => goTo(previousStep("providers"))}>
                {t("setup.back")}
              </button>
              <button type="button" class="btn-primary setup-next" onClick={providersNext}>
                {showWarning() ? t("setup.continue_anyway") : t("setup.next")}
              </button>
            </div>
          </Match>

          <Match when={step() === "models"}>
            <div class="setup-body">
              <p class="setup-lead">{t("setup.models_lead")}</p>
              <label class="setup-field">
                <span class="setup-field-label">{t("setup.model_chat")}</span>
                <select
                  class="setup-select setup-chat-model"
                  value={chat()}
                  onChange={(e) => setChat(e.currentTarget.value)}
                >
                  <For each={options()}>{(o) => <option value={o.value}>{o.label}</option>}</For>
                </select>
              </label>
              <label class="setup-field">
                <span class="setup-field-label">{t("setup.model_builder")}</span>
                <select
                  class="setup-select setup-builder-model"
                  value={builder()}
                  onChange={(e) => setBuilder(e.currentTarget.value)}
                >
                  <For each={options()}>
                    {(o) => <option value={o.value}>{builderOptionLabel(o, recommended(), t("setup.recommended"))}</option>}
                  </For>
                </select>
              </label>
              <p class="setup-note">{t("setup.model_builder_hint")}</p>
            </div>
            <Show when={error()}>
              <p class="setup-error" role="alert">
                {error()}
              </p>
            </Show>
            <div class="setup-buttons">
              <button
                type="button"
                class="btn setup-back"
                disabled={saving()}
                onClick={() => goTo(previousStep("models"))}
              >
                {t("setup.back")}
              </button>
              <button type="button" class="btn-primary setup-finish" disabled={saving()} onClick={() => void finish()}>
                {saving() ? t("setup.saving") : t("setup.finish")}
              </button>
            </div>
          </Match>
        </Switch>
      </div>
    </Dialog>
  );
}

function CliRow(props: { name: string; installed: boolean }) {
  return (
    <li class="setup-cli-row">
      <span class="setup-cli-name">{props.name}</span>
      <Chip tone={props.installed ? "success" : "neutral"}>
        {props.installed ? t("setup.cli_installed") : t("setup.cli_missing")}
      </Chip>
    </li>
  );
}
