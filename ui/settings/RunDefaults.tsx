import { For, Show, createSignal, onMount } from "solid-js";
import { fetchAgentSettings, updateAgentSettings } from "../core/api";
import { t } from "../core/i18n";
import type { SaveStatus } from "../core/render/saveStatus";
import { modelStore, effortLevels } from "../core/stores/modelStore";
import {
  chooseRunModel,
  chooseRunProvider,
  effectiveRunDefaults,
  offeredRunners,
  patchShown,
  runnerModelChoices,
  type RunDefaults,
  type RunPatch,
} from "./logic/models";

/** Provider, model and effort preselected when a proposal is run by a coding agent. */
export function RunDefaultsBlock(props: { status: SaveStatus }) {
  const [choice, setChoice] = createSignal<RunDefaults>({ provider: "claude-code", model: "", effort: "" });
  const offered = () => offeredRunners(modelStore.enabled());
  // What the selects show: a provider that can run, with its own lists.
  const shown = () => effectiveRunDefaults(choice(), offered());

  onMount(() => {
    void fetchAgentSettings()
      .then((settings) =>
        setChoice({
          provider: settings.default_provider || "claude-code",
          model: settings.default_model || "",
          effort: settings.default_effort || "",
        }),
      )
      .catch(() => {});
  });

  async function save(next: RunDefaults, patch: RunPatch) {
    patch = patchShown(choice(), shown(), patch);
    setChoice(next);
    props.status.markSaving();
    try {
      await updateAgentSettings(patch);
      props.status.markSaved(t("settings.model_saved"));
    } catch (failure) {
      props.status.markError(failure);
    }
  }

  return (
    <div class="settings-block settings-run-defaults">
      <h2 class="settings-block-title">{t("settings.model_run_default")}</h2>
      <p class="settings-hint">{t("settings.model_run_default_lead")}</p>
      <Show when={offered().length > 0} fallback={<p class="settings-note">{t("pm.cli_required")}</p>}>
        <div class="settings-run-selects">
          <select
            class="settings-select kit-input"
            aria-label={t("preferences.run_provider")}
            data-run="provider"
            value={shown().provider}
            onChange={(e) => {
              const { next, patch } = chooseRunProvider(e.currentTarget.value);
              void save(next, patch);
            }}
          >
            <For each={offered()}>{(p) => <option value={p.value} selected={p.value === shown().provider}>{p.label}</option>}</For>
          </select>
          <select
            class="settings-select kit-input"
            aria-label={t("preferences.run_model")}
            data-run="model"
            onChange={(e) => {
              const { next, patch } = chooseRunModel(shown(), e.currentTarget.value);
              void save(next, patch);
            }}
          >
            <For each={runnerModelChoices(shown().provider)}>
              {(m) => (
                <option value={m.value} selected={m.value === shown().model}>
                  {m.label.startsWith("preferences.") ? t(m.label) : m.label}
                </option>
              )}
            </For>
          </select>
          <select
            class="settings-select kit-input"
            aria-label={t("preferences.run_effort")}
            data-run="effort"
            onChange={(e) => {
              const effort = e.currentTarget.value;
              void save({ ...shown(), effort }, { default_effort: effort });
            }}
          >
            <option value="" selected={shown().effort === ""}>
              {t("pm.effort_default")}
            </option>
            <For each={effortLevels(shown().provider, shown().model)}>
              {(level) => (
                <option value={level} selected={level === shown().effort}>
                  {level}
                </option>
              )}
            </For>
          </select>
        </div>
      </Show>
    </div>
  );
}
