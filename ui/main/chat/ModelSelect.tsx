import { For, Show } from "solid-js";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { modelLabel, modelStore, type ModelRole } from "../../core/stores/modelStore";

/**
 * The model of the role the window's intent mode works with: the build model
 * while building a skill, the chat model otherwise. Hidden when no model is enabled.
 */
export function ModelSelect(props: { withLabel?: boolean; class?: string }) {
  const role = (): ModelRole => (chatState.intentMode() === "build" ? "builder" : "chat");
  const label = () => t(role() === "builder" ? "settings.model_builder" : "settings.model_chat");
  const value = () => (role() === "builder" ? modelStore.builder() : modelStore.chat());
  const known = () => modelStore.enabled().some((entry) => entry.id === value());
  return (
    <Show when={modelStore.enabled().length > 0}>
      <label class={`model-select ${props.class ?? ""}`} title={label()}>
        <Show when={props.withLabel}>
          <span class="model-select-label">{label()}</span>
        </Show>
        <select
          value={known() ? value() : ""}
          aria-label={label()}
          onChange={(event) => void modelStore.apply(role(), event.currentTarget.value)}
        >
          <Show when={!known()}>
            <option value="" disabled>
              —
            </option>
          </Show>
          <For each={modelStore.enabled()}>{(entry) => <option value={entry.id}>{modelLabel(entry)}</option>}</For>
        </select>
      </label>
    </Show>
  );
}
