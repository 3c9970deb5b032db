import { For, Show, createSignal, onMount } from "solid-js";
import { deleteEnvKey, listEnvKeys, saveEnvKeys, type EnvKey } from "../core/api";
import { confirmDialog } from "../core/dialogs";
import { t } from "../core/i18n";
import { saveStatus } from "../core/render/saveStatus";
import { collectEnvValues, isRefusal, maskedPlaceholder, newRowId, type NewEnvRow } from "./logic/envKeys";
import { Feedback } from "./Feedback";
import { Button, IconButton } from "../core/kit/button";

/**
 * The gateway's environment variables. Stored values are never shown: a
 * listed variable's field starts empty with the gateway's masked rendering as
 * its placeholder, and a typed value is sent once and cleared.
 */
export function EnvSection() {
  const status = saveStatus();
  const [keys, setKeys] = createSignal<EnvKey[]>([]);
  const [typed, setTyped] = createSignal<Record<string, string>>({});
  const [rows, setRows] = createSignal<NewEnvRow[]>([]);

  async function reload() {
    try {
      setKeys(await listEnvKeys());
    } catch (failure) {
      status.markError(failure);
    }
  }
  onMount(() => void reload());

  const updateRow = (id: string, change: Partial<NewEnvRow>) => setRows((list) => list.map((row) => (row.id === id ? { ...row, ...change } : row)));

  async function remove(name: string) {
    if (!(await confirmDialog(t("settings.env_delete_confirm"), { confirmLabel: t("settings.env_delete") }))) return;
    try {
      await deleteEnvKey(name);
      setTyped(({ [name]: _dropped, ...rest }) => rest);
      await reload();
    } catch (failure) {
      status.markError(failure);
    }
  }

  async function save() {
    if (status.status() === "saving") return;
    const values = collectEnvValues(typed(), rows());
    if (Object.keys(values).length === 0) {
      status.markSaved(t("settings.saved"));
      return;
    }
    status.markSaving();
    try {
      await saveEnvKeys(values);
      setTyped({});
      setRows([]);
      await reload();
      status.markSaved(t("settings.saved"));
    } catch (failure) {
      // The save answers only its status: say what the gateway refuses.
      if (isRefusal(failure)) {
        status.setStatus("error");
        status.setFeedback(t("preferences.env_refused"));
      } else status.markError(failure);
    }
  }

  return (
    <form
      class="settings-env"
      autocomplete="off"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <p class="settings-hint">{t("settings.env_hint")}</p>
      <h2 class="settings-block-title">{t("settings.env_existing")}</h2>
      <Show when={keys().length > 0} fallback={<p class="settings-hint">—</p>}>
        <ul class="env-list">
          <For each={keys()}>
            {(key) => (
              <li class="env-row" data-env={key.name}>
                <code class="env-name">{key.name}</code>
                <input
                  class="settings-input kit-input env-value"
                  type="password"
                  autocomplete="off"
                  spellcheck={false}
                  aria-label={`${key.name} — ${t("preferences.env_value_label")}`}
                  placeholder={maskedPlaceholder(key.masked) ?? t("settings.env_value_placeholder")}
                  value={typed()[key.name] ?? ""}
                  onInput={(e) => {
                    const value = e.currentTarget.value;
                    setTyped((all) => ({ ...all, [key.name]: value }));
                  }}
                />
                <IconButton size="sm" class="env-delete" title={t("settings.env_delete")} label={`${t("settings.env_delete")}: ${key.name}`} onClick={() => void remove(key.name)}>
                  ✕
                </IconButton>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <Show when={rows().length > 0}>
        <ul class="env-list env-new-rows">
          <For each={rows()}>
            {(row) => (
              <li class="env-row env-new-row">
                <input
                  class="settings-input kit-input env-key"
                  spellcheck={false}
                  aria-label={t("preferences.env_key_label")}
                  placeholder={t("settings.env_key_placeholder")}
                  value={row.key}
                  onInput={(e) => updateRow(row.id, { key: e.currentTarget.value })}
                />
                <input
                  class="settings-input kit-input env-value"
                  type="password"
                  autocomplete="off"
                  spellcheck={false}
                  aria-label={t("preferences.env_value_label")}
                  placeholder={t("settings.env_value_placeholder")}
                  value={row.value}
                  onInput={(e) => updateRow(row.id, { value: e.currentTarget.value })}
                />
                <IconButton
                  size="sm"
                  class="env-delete"
                  label={t("preferences.env_remove_row")}
                  tip
                  onClick={() => setRows((list) => list.filter((r) => r.id !== row.id))}
                >
                  ✕
                </IconButton>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <button type="button" class="settings-link-button env-add" onClick={() => setRows((list) => [...list, { id: newRowId(), key: "", value: "" }])}>
        {"+ "}
        {t("settings.env_add")}
      </button>
      <div class="settings-footer">
        <Button type="submit" class="settings-button" variant="primary" disabled={status.status() === "saving"}>
          {status.status() === "saving" ? t("settings.saving") : t("settings.save")}
        </Button>
        <Feedback status={status} />
      </div>
    </form>
  );
}
