import { For, Show, createEffect, createSignal, onMount } from "solid-js";
import { listOllamaModels } from "../core/api";
import { isImeComposing } from "../core/composerKeys";
import { confirmDialog } from "../core/dialogs";
import { errorText } from "../core/gateway";
import { Menu } from "../core/kit/menu";
import { t } from "../core/i18n";
import { saveStatus } from "../core/render/saveStatus";
import { effortLevels, modelStore, type ModelEntry, type ModelRole } from "../core/stores/modelStore";
import { keptEffort, modelSubline, movedOrder, nameSuggestions, newEntry, rolesHeld } from "./logic/models";
import { RunDefaultsBlock } from "./RunDefaults";
import { Feedback } from "./Feedback";
import { Button, IconButton } from "../core/kit/button";
import { Card } from "../core/kit/card";
import { Chip } from "../core/kit/chip";

const NOTE_BY_TYPE: Record<string, string> = {
  api: "settings.model_provider_note_api",
  cli: "settings.model_provider_note_cli",
  ollama: "settings.model_provider_note_local",
};



/** Roles, registered models, the proposal-run defaults and the add form. */
export function ModelsSection() {
  const status = saveStatus();
  const [ollama, setOllama] = createSignal<string[]>([]);
  const [provider, setProvider] = createSignal("");
  const [name, setName] = createSignal("");
  const [effort, setEffort] = createSignal("");
  const [renaming, setRenaming] = createSignal<string | null>(null);
  const [renameText, setRenameText] = createSignal("");
  const [renameError, setRenameError] = createSignal("");
  const [adding, setAdding] = createSignal(false);

  onMount(() => {
    void listOllamaModels().then((answer) => setOllama(answer.models));
    void modelStore.refresh();
  });
  createEffect(() => {
    const first = modelStore.providers()[0];
    if (!provider() && first) setProvider(first.id);
  });

  const chosenProvider = () => modelStore.providers().find((p) => p.id === provider());
  const hasRunner = () => modelStore.enabled().some((e) => e.type === "cli" && (e.provider === "claude-code" || e.provider === "codex"));
  const ids = () => modelStore.available().map((e) => e.id);

  async function act(run: () => Promise<void>, done?: string) {
    status.markSaving();
    try {
      await run();
      if (done) status.markSaved(done);
      else status.resetFeedback();
    } catch (failure) {
      status.markError(failure);
    }
  }

  function applyRole(role: ModelRole, id: string) {
    void modelStore.apply(role, id).then(() => status.markSaved(t("settings.model_saved")));
  }

  function move(index: number, step: -1 | 1) {
    const order = movedOrder(ids(), index, step);
    if (order) void modelStore.reorder(order);
  }

  function startRename(entry: ModelEntry) {
    setRenameError("");
    setRenameText(entry.id);
    setRenaming(entry.id);
  }

  async function saveRename(id: string) {
    const next = renameText().trim();
    if (!next || next === id) {
      setRenaming(null);
      return;
    }
    status.markSaving();
    try {
      await modelStore.rename(id, next);
      setRenaming(null);
      status.markSaved(t("settings.model_saved"));
    } catch (failure) {
      setRenameError(errorText(failure));
      status.resetFeedback();
    }
  }

  async function remove(entry: ModelEntry) {
    if (!(await confirmDialog(t("settings.model_remove_confirm"), { confirmLabel: t("settings.model_remove") }))) return;
    await act(() => modelStore.remove(entry.id), t("settings.model_removed"));
  }

  async function add() {
    const p = chosenProvider();
    if (!p || adding()) return;
    setAdding(true);
    await act(async () => {
      await modelStore.add(newEntry(p.id, name(), effort(), p.needs_effort));
      setName("");
      setEffort("");
    }, t("settings.model_added"));
    setAdding(false);
  }

  const RoleSelect = (props: { role: ModelRole; label: string }) => (
    <label class="settings-row">
      <span class="settings-row-label">{t(props.label)}</span>
      <select
        class="settings-select kit-input"
        data-role={props.role}
        onChange={(e) => applyRole(props.role, e.currentTarget.value)}
      >
        <Show when={!modelStore.enabled().some((e) => e.id === modelStore[props.role]())}>
          <option value="" selected>
            —
          </option>
        </Show>
        <For each={modelStore.enabled()}>
          {(entry) => (
            <option value={entry.id} selected={entry.id === modelStore[props.role]()}>
              {modelStore.label(entry)}
            </option>
          )}
        </For>
      </select>
    </label>
  );

  return (
    <div class="settings-models">
      <p class="settings-hint">{t("settings.model_hint")}</p>
      <Show when={!hasRunner()}>
        <p class="settings-note settings-warning">{t("settings.model_api_only_warning")}</p>
      </Show>
      <div class="settings-block">
        <RoleSelect role="chat" label="settings.model_chat" />
        <RoleSelect role="builder" label="settings.model_builder" />
      </div>

      <RunDefaultsBlock status={status} />

      <div class="settings-block">
        <h2 class="settings-block-title">{t("settings.model_registered")}</h2>
        <Card as="ul" class="model-list">
          <For each={modelStore.available()}>
            {(entry, index) => {
              const roles = () => rolesHeld(entry.id, modelStore.chat(), modelStore.builder());
              return (
                <li class="kit-row model-item" classList={{ "model-item-disabled": !entry.enabled }} data-model={entry.id}>
                  <div class="model-move">
                    <IconButton size="sm" label={t("settings.model_move_up")} tip disabled={index() === 0} onClick={() => move(index(), -1)}>
                      ↑
                    </IconButton>
                    <IconButton
                      size="sm"
                      label={t("settings.model_move_down")}
                      tip
                      disabled={index() === modelStore.available().length - 1}
                      onClick={() => move(index(), 1)}
                    >
                      ↓
                    </IconButton>
                  </div>
                  <div class="model-main">
                    <Show
                      when={renaming() === entry.id}
                      fallback={
                        <div class="model-title">
                          <span class="model-id">{entry.id}</span>
                          <For each={roles()}>
                            {(role) => <Chip tone="accent" class="model-badge">{t(role === "chat" ? "settings.model_chat" : "settings.model_builder")}</Chip>}
                          </For>
                          <Show when={!entry.enabled}>
                            <Chip class="model-badge">{t("preferences.model_disabled")}</Chip>
                          </Show>
                        </div>
                      }
                    >
                      <div class="model-rename">
                        <input
                          ref={(el) => {
                            queueMicrotask(() => {
                              el.focus();
                              el.select();
                            });
                          }}
                          class="settings-input kit-input model-rename-input"
                          aria-label={t("preferences.model_new_name")}
                          spellcheck={false}
                          value={renameText()}
                          onInput={(e) => {
                            setRenameText(e.currentTarget.value);
                            setRenameError("");
                          }}
                          onKeyDown={(e) => {
                            if (e.key === "Enter" && !isImeComposing(e)) {
                              e.preventDefault();
                              void saveRename(entry.id);
                            } else if (e.key === "Escape") {
                              e.preventDefault();
                              setRenaming(null);
                            }
                          }}
                        />
                        <Button class="settings-button" variant="primary" onClick={() => void saveRename(entry.id)}>
                          {t("settings.model_rename_save")}
                        </Button>
                        <Button class="settings-button" onClick={() => setRenaming(null)}>
                          {t("settings.model_rename_cancel")}
                        </Button>
                        <Show when={renameError()}>
                          <p class="settings-inline-error" role="alert">
                            {renameError()}
                          </p>
                        </Show>
                      </div>
                    </Show>
                    <div class="model-sub">{modelSubline(entry)}</div>
                  </div>
                  <label class="settings-switch" title={t("settings.model_enabled")}>
                    <input
                      type="checkbox"
                      role="switch"
                      aria-label={`${t("settings.model_enabled")}: ${entry.id}`}
                      checked={entry.enabled}
                      onChange={(e) => {
                        const wanted = e.currentTarget.checked;
                        e.currentTarget.checked = entry.enabled;
                        void act(() => modelStore.toggleEnabled(entry.id, wanted), t("settings.model_saved"));
                      }}
                    />
                    <span class="settings-switch-track" aria-hidden="true" />
                  </label>
                  <Menu
                    label={t("preferences.model_actions")}
                    triggerClass="model-menu-button"
                    size="sm"
                    class="model-menu"
                    items={[
                      { label: t("settings.model_rename"), class: "model-menu-item", onSelect: () => startRename(entry) },
                      {
                        label: t("settings.model_remove"),
                        class: "model-menu-item",
                        danger: true,
                        disabled: roles().length > 0,
                        onSelect: () => void remove(entry),
                      },
                    ]}
                    extra={roles().length > 0 && <p class="model-menu-note">{t("settings.model_in_use")}</p>}
                  />
                </li>
              );
            }}
          </For>
        </Card>
      </div>

      <div class="settings-block settings-model-add">
        <h2 class="settings-block-title">{t("settings.model_add_title")}</h2>
        <Show when={NOTE_BY_TYPE[chosenProvider()?.type ?? ""]}>{(key) => <p class="settings-hint">{t(key())}</p>}</Show>
        <form
          class="settings-add-form"
          onSubmit={(e) => {
            e.preventDefault();
            void add();
          }}
        >
          <select
            class="settings-select kit-input"
            aria-label={t("preferences.run_provider")}
            data-add="provider"
            onChange={(e) => {
              setProvider(e.currentTarget.value);
              setName("");
              setEffort("");
            }}
          >
            <For each={modelStore.providers()}>
              {(p) => (
                <option value={p.id} selected={p.id === provider()}>
                  {p.label}
                </option>
              )}
            </For>
          </select>
          <input
            class="settings-input kit-input"
            data-add="name"
            spellcheck={false}
            autocomplete="off"
            aria-label={t("settings.model_name")}
            placeholder={chosenProvider()?.default_model || t("settings.model_name")}
            list={nameSuggestions(provider(), ollama()).length > 0 ? "model-name-suggestions" : undefined}
            value={name()}
            onInput={(e) => {
              const typed = e.currentTarget.value;
              setName(typed);
              setEffort(keptEffort(effort(), provider(), typed, chosenProvider()?.default_model));
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter" && isImeComposing(e)) e.preventDefault();
            }}
          />
          <datalist id="model-name-suggestions">
            <For each={nameSuggestions(provider(), ollama())}>{(s) => <option value={s.value} label={s.label} />}</For>
          </datalist>
          <Show when={chosenProvider()?.needs_effort}>
            <select class="settings-select kit-input" data-add="effort" aria-label={t("preferences.run_effort")} onChange={(e) => setEffort(e.currentTarget.value)}>
              <option value="" selected={effort() === ""}>
                {t("settings.model_effort_auto")}
              </option>
              <For each={effortLevels(provider(), name().trim() || chosenProvider()?.default_model || "")}>
                {(level) => (
                  <option value={level} selected={level === effort()}>
                    {level}
                  </option>
                )}
              </For>
            </select>
          </Show>
          <Button type="submit" class="settings-button" variant="primary" disabled={!chosenProvider() || adding()}>
            {t("settings.model_add_button")}
          </Button>
        </form>
      </div>
      <Feedback status={status} />
    </div>
  );
}
