import { For, Show, createSignal, onCleanup, onMount } from "solid-js";
import { fetchProfile, saveProfile, type ProfileTarget } from "../core/api";
import { isSaveKey } from "../core/composerKeys";
import { confirmDialog } from "../core/dialogs";
import { errorText } from "../core/gateway";
import { t } from "../core/i18n";
import { isMacPlatform } from "../core/platform";
import { createDocumentEditor, type DocumentEditor } from "./logic/documentEditor";
import { guardUnsaved } from "./logic/leaveGuard";
import { Button } from "../core/kit/button";
import { TextArea } from "../core/kit/field";
import { Tabs } from "../core/kit/tabs";

const TARGETS: { target: ProfileTarget; tab: string; hint: string }[] = [
  { target: "soul", tab: "settings.profile_tab_soul", hint: "settings.profile_hint_soul" },
  { target: "user", tab: "settings.profile_tab_user", hint: "settings.profile_hint_user" },
  { target: "memory", tab: "settings.profile_tab_memory", hint: "settings.profile_hint_memory" },
  { target: "decisions", tab: "settings.profile_tab_decisions", hint: "settings.profile_hint_decisions" },
];

function stateText(editor: DocumentEditor): string {
  switch (editor.status()) {
    case "saving":
      return t("settings.saving");
    case "error":
      return editor.loaded() ? editor.error() || t("settings.save_failed") : "";
    case "saved":
      return t("settings.saved");
    default:
      return editor.dirty() ? t("settings.editor_unsaved") : "";
  }
}

// Unsaved text of a document whose editor went away without asking (the
// window switched tabs); it is put back when the document is opened again.
const drafts = new Map<ProfileTarget, string>();

function draftsOf(target: ProfileTarget) {
  return {
    take() {
      const text = drafts.get(target) ?? null;
      drafts.delete(target);
      return text;
    },
    keep: (text: string) => void drafts.set(target, text),
  };
}

function ProfileEditor(props: { target: ProfileTarget; hint: string; hidden: boolean; register: (editor: DocumentEditor) => void }) {
  const editor = createDocumentEditor({
    fetch: () => fetchProfile(props.target),
    save: (content) => saveProfile(props.target, content),
    confirmOverwrite: () => confirmDialog(t("preferences.memory_conflict"), { confirmLabel: t("preferences.memory_overwrite") }),
    describe: errorText,
    drafts: draftsOf(props.target),
  });
  props.register(editor);
  onMount(() => void editor.load());
  onCleanup(() => editor.dispose());
  const id = `profile-${props.target}`;

  return (
    <div class="settings-profile-editor" classList={{ "detail-panel-hidden": props.hidden }} role="tabpanel" id={id} data-target={props.target}>
      <p class="settings-hint">{t(props.hint)}</p>
      <Show when={!editor.loaded() && editor.status() === "error"}>
        <div class="settings-load-failed" role="alert">
          <p>{t("preferences.memory_load_failed")}</p>
          <p class="settings-load-reason">{editor.error()}</p>
          <Button class="settings-button" onClick={() => void editor.load()}>
            {t("preferences.memory_retry")}
          </Button>
        </div>
      </Show>
      <TextArea
        class="settings-profile-text"
        code
        spellcheck={false}
        autocomplete="off"
        aria-label={t(props.hint)}
        readOnly={!editor.loaded()}
        aria-busy={editor.status() === "loading"}
        placeholder={editor.status() === "loading" ? t("preferences.memory_loading") : ""}
        value={editor.text()}
        onInput={(e) => editor.edit(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (isSaveKey(e)) {
            e.preventDefault();
            void editor.save();
          }
        }}
      />
      <div class="settings-editor-footer">
        <Show when={editor.loaded() && (editor.dirty() || editor.status() !== "idle")}>
          <span class={`editor-state settings-${editor.status()}`} role={editor.status() === "error" ? "alert" : "status"}>
            {stateText(editor)}
          </span>
        </Show>
        <Button
          class="settings-button"
          variant="primary"
          title={isMacPlatform() ? "⌘S" : "Ctrl+S"}
          disabled={!editor.canSave()}
          onClick={() => void editor.save()}
        >
          {editor.saving() ? t("settings.saving") : t("settings.save")}
        </Button>
      </div>
    </div>
  );
}

/** The agent's four profile documents, each in its own editor; switching tabs keeps unsaved text. */
export function MemorySection() {
  const [current, setCurrent] = createSignal<ProfileTarget>("soul");
  const editors: DocumentEditor[] = [];
  const unsaved = () => editors.some((editor) => editor.dirty());
  onCleanup(guardUnsaved({ dirty: unsaved, discard: () => editors.forEach((editor) => editor.discard()) }));

  const beforeUnload = (event: BeforeUnloadEvent) => {
    if (!unsaved()) return;
    event.preventDefault();
    event.returnValue = "";
  };
  window.addEventListener("beforeunload", beforeUnload);
  onCleanup(() => window.removeEventListener("beforeunload", beforeUnload));

  return (
    <div class="settings-memory">
      <Tabs
        label={t("settings.group_memory")}
        class="settings-tabs"
        value={current()}
        onChange={setCurrent}
        tabs={TARGETS.map((item) => ({ value: item.target, label: t(item.tab), class: "settings-tab" }))}
      />
      <For each={TARGETS}>
        {(item) => (
          <ProfileEditor
            target={item.target}
            hint={item.hint}
            hidden={current() !== item.target}
            register={(editor) => editors.push(editor)}
          />
        )}
      </For>
    </div>
  );
}
