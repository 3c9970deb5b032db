import "./threads.css";
import { Show } from "solid-js";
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
import { TitleInput } from "./TitleInput";

// A header that goes away mid-edit (tab switch) counts as leaving the field.
function RenameField(props: { onKeyDone: () => void }) {
  return (
    <TitleInput
      class="chat-title-input"
      value={renameText()}
      onInput={setRenameText}
      onCommit={() => void commitRename()}
      onCancel={cancelRename}
      onKeyDone={props.onKeyDone}
    />
  );
}

/** The chat header's title; pressing it renames the conversation in place when that is possible. */
export function ThreadTitle() {
  let button: HTMLButtonElement | undefined;
  return (
    <Show when={renaming()} fallback={
      <button
        ref={button}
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
      <RenameField onKeyDone={() => button?.focus()} />
    </Show>
  );
}
