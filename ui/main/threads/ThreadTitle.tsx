import "./threads.css";
import { Show, onCleanup, onMount } from "solid-js";
import { t } from "../../core/i18n";
import { PencilIcon } from "../../core/icons";
import {
  activeThreadTitle,
  canRenameActive,
  cancelRename,
  commitRename,
  renameText,
  renaming,
  setRenameText,
  startRename,
} from "./rename";

function isComposing(e: KeyboardEvent): boolean {
  return e.isComposing || e.keyCode === 229;
}

function RenameField() {
  let input!: HTMLInputElement;
  onMount(() => {
    input.focus();
    input.select();
  });
  // A header that goes away mid-edit (tab switch) counts as leaving the field.
  onCleanup(() => void commitRename());
  return (
    <input
      ref={input}
      class="chat-title-input"
      type="text"
      value={renameText()}
      aria-label={t("thread.rename")}
      spellcheck={false}
      autocomplete="off"
      onInput={(e) => setRenameText(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (isComposing(e)) return;
        if (e.key === "Enter") {
          e.preventDefault();
          void commitRename();
        } else if (e.key === "Escape") {
          e.preventDefault();
          cancelRename();
        }
      }}
      onBlur={() => void commitRename()}
    />
  );
}

/** The chat header's title; pressing it renames the conversation in place when that is possible. */
export function ThreadTitle() {
  return (
    <Show when={renaming()} fallback={
      <button
        type="button"
        class="chat-title"
        disabled={!canRenameActive()}
        title={canRenameActive() ? t("thread.rename") : activeThreadTitle()}
        onClick={() => startRename()}
      >
        <span class="chat-title-text">{activeThreadTitle()}</span>
        <Show when={canRenameActive()}>
          <PencilIcon class="chat-title-edit" />
        </Show>
      </button>
    }>
      <RenameField />
    </Show>
  );
}
