import { For, Match, Show, Switch, createSignal, onMount } from "solid-js";
import { createStore } from "solid-js/store";
import {
  completeSetup,
  fetchCliStatus,
  listModels,
  listOllamaModels,
  saveEnvKeys,
  setRoleModel,
  useOllamaModel,
  type ModelEntry,
} from "../core/api";
import { errorText } from "../core/gateway";
import { t } from "../core/i18n";
import {
  API_KEY_PROVIDERS,
  buildModelOptions,
  builderOptionLabel,
  defaultBuilderModel,
  defaultChatModel,
  finishSetup,
  nextStep,
  previousStep,
  type CredentialTab,
  type ModelOption,
  type WizardStep,
} from "./logic/wizard";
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
  const [options, setOptions] = createSignal<ModelOption[]>([]);
  const [chat, setChat] = createSignal("");
  const [builder, setBuilder] = createSignal("");
  const [saving, setSaving] = createSignal(false);
  const [error, setError] = createSignal("");

  onMount(async () => {
    const [registry, local, cliStatus] = await Promise.all([
      listModels().catch(() => ({ chat: "", builder: "", available: [] as ModelEntry[] })),
      listOllamaModels(),
      fetchCliStatus(),
    ]);
    const enabled = registry.available.filter((m) => m.enabled);
    const built = buildModelOptions(enabled, local.models);
    setOllama(local);
    setCli(cliStatus);
    setOptions(built);
    setChat(defaultChatModel(registry.chat, built));
    setBuilder(defaultBuilderModel(enabled, built, registry.builder));
  });

  async function finish(): Promise<void> {
    if (saving()) return;
    setSaving(true);
    setError("");
    const result = await finishSetup(
      { keys: { ...keys }, chat: chat(), builder: builder() },
      { saveEnvKeys, setRoleModel, useOllamaModel, completeSetup },
    );
    if (result.ok) {
      props.onDone();
      return;
    }
    setError(errorText(result.error));
    setSaving(false);
  }

  return (
    <div class="setup-screen" role="dialog" aria-modal="true" aria-labelledby="setup-title">
      <div class="setup-card">
        <header class="setup-header">
          <img class="setup-icon" src="/icon.png" alt="" draggable={false} width="48" height="48" />
          <h1 id="setup-title" class="setup-title">
            {t("setup.title")}
          </h1>
        </header>

        <Switch>
          <Match when={step() === "welcome"}>
            <p class="setup-lead">{t("setup.welcome_lead")}</p>
            <ol class="setup-welcome-list">
              <li>{t("setup.welcome_item_providers")}</li>
              <li>{t("setup.welcome_item_model")}</li>
            </ol>
            <div class="setup-buttons">
              <button type="button" class="btn-primary setup-next" onClick={() => setStep(nextStep("welcome"))}>
                {t("setup.get_started")}
              </button>
            </div>
          </Match>

          <Match when={step() === "providers"}>
            <p class="setup-lead">{t("setup.providers_lead")}</p>
            <div class="segmented" role="tablist">
              <For each={TABS}>
                {(item) => (
                  <button
                    type="button"
                    role="tab"
                    class="segmented-tab"
                    classList={{ active: tab() === item.id }}
                    aria-selected={tab() === item.id}
                    onClick={() => setTab(item.id)}
                  >
                    {t(item.key)}
                  </button>
                )}
              </For>
            </div>
            <p class="setup-note">{t("setup.capability_note")}</p>
            <div class="setup-tab-panel" role="tabpanel">
              <Switch>
                <Match when={tab() === "cli"}>
                  <ul class="setup-cli-list">
                    <CliRow name="codex" installed={cli().codex} />
                    <CliRow name="claude code" installed={cli().claude_code} />
                  </ul>
                </Match>
                <Match when={tab() === "api"}>
                  <p class="setup-hint">{t("setup.keys_hint")}</p>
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
            </div>
            <div class="setup-buttons">
              <button type="button" class="btn setup-back" onClick={() => setStep(previousStep("providers"))}>
                {t("setup.back")}
              </button>
              <button type="button" class="btn-primary setup-next" onClick={() => setStep(nextStep("providers"))}>
                {t("setup.next")}
              </button>
            </div>
          </Match>

          <Match when={step() === "models"}>
            <p class="setup-lead">{t("setup.models_lead")}</p>
            <label class="setup-field">
              <span class="setup-field-label">{t("setup.model_chat")}</span>
              <select class="setup-select setup-chat-model" value={chat()} onChange={(e) => setChat(e.currentTarget.value)}>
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
                  {(o) => <option value={o.value}>{builderOptionLabel(o, t("setup.recommended"))}</option>}
                </For>
              </select>
            </label>
            <p class="setup-note">{t("setup.model_builder_hint")}</p>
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
                onClick={() => setStep(previousStep("models"))}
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
    </div>
  );
}

function CliRow(props: { name: string; installed: boolean }) {
  return (
    <li class="setup-cli-row">
      <span class="setup-cli-name">{props.name}</span>
      <span class="setup-badge" classList={{ ok: props.installed }}>
        {props.installed ? t("setup.cli_installed") : t("setup.cli_missing")}
      </span>
    </li>
  );
}
