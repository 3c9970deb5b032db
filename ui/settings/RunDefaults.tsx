import { For, Show, createSignal, onMount } from "solid-js";
import { fetchAgentSettings, updateAgentSettings } from "../core/api";
import { t } from "../core/i18n";
import type { SaveStatus } from "../core/render/saveStatus";
import { modelStore, effortLevels } from "../core/stores/modelStore";
import { chooseRunModel, chooseRunProvider, offeredRunners, runnerModelChoices, type RunDefaults, type RunPatch } from "./logic/models";

/** Provider, model and effort preselected when a proposal is run by a coding agent. */
export function RunDefaultsBlock(props: { status: SaveStatus }) {
  const [choice, setChoice] = createSignal<RunDefaults>({ provider: "claude-code", model: "", effort: "" });
  const offered = () => offeredRunners(modelStore.enabled());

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
            class="settings-select"
            aria-label={t("preferences.run_provider")}
            data-run="provider"
            value={choice().provider}
            onChange={(e) => {
              const { next, patch } = chooseRunProvider(e.currentTarget.value);
              void save(next, patch);
            }}
          >
            <For each={offered()}>{(p) => <option value={p.value} selected={p.value === choice().provider}>{p.label}</option>}</For>
          </select>
          <select
            class="settings-select"
            aria-label={t("preferences.run_model")}
            data-run="model"
            onChange={(e) => {
              const { next, patch } = chooseRunModel(choice(), e.currentTarget.value);
              void save(next, patch);
            }}
          >
            <For each={runnerModelChoices(choice().provider)}>
              {(m) => (
                <option value={m.value} selected={m.value === choice().model}>
                  {m.label.startsWith("preferences.") ? t(m.label) : m.label}
                </option>
              )}
            </For>
          </select>
          <select
            class="settings-select"
            aria-label={t("preferences.run_effort")}
            data-run="effort"
            onChange={(e) => {
              const effort = e.currentTarget.value;
              void save({ ...choice(), effort }, { default_effort: effort });
            }}
          >
            <option value="" selected={choice().effort === ""}>
              {t("pm.effort_default")}
            </option>
            <For each={effortLevels(choice().provider, choice().model)}>
              {(level) => (
                <option value={level} selected={level === choice().effort}>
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
