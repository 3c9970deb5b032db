import { Show, createSignal, onMount } from "solid-js";
import type { Thread } from "../../core/api";
import { currentLanguage, t } from "../../core/i18n";
import { Menu } from "../../core/kit/menu";
import { chatState, type LocalThreadMeta } from "../../core/stores/chatState";
import { listTimeIn } from "../logic/listTime";
import { externalView } from "./externalThreads";
import {
  canRenameRow,
  cancelRowRename,
  commitRowRename,
  rowRenameId,
  rowRenameText,
  setRowRenameText,
  startRowRename,
} from "./rename";
import { threadNow } from "./threadClock";
import { copyThread, deleteThread } from "./threadListActions";
import { TitleInput } from "./TitleInput";
import { closePreview, detail, isThreadUnread, openThread } from "./windowOps";

const [openMenuId, setOpenMenuId] = createSignal<string | null>(null);

// A row renamed from the keyboard keeps the focus. The renamed record replaces
// the old one (and a list reload may follow), which builds the row anew; for a
// few seconds a new row for that conversation takes the focus back when
// nothing else has it.
const FOCUS_HANDOVER_MS = 5_000;
let focusHandover: { id: string; until: number } | null = null;

function focusRowAfterRename(id: string, button: HTMLElement | undefined): void {
  focusHandover = { id, until: Date.now() + FOCUS_HANDOVER_MS };
  button?.focus();
}

function takeFocusHandover(id: string, button: HTMLElement | undefined): void {
  if (!focusHandover || focusHandover.id !== id) return;
  if (Date.now() > focusHandover.until) {
    focusHandover = null;
    return;
  }
  const idle = document.activeElement === null || document.activeElement === document.body;
  if (idle) button?.focus();
}

/** One conversation of the list: title, age, unread dot and its "⋯" menu (rename, copy, delete). */
export function ThreadRow(props: { thread: Thread | LocalThreadMeta }) {
  const id = () => props.thread.id;
  const active = () => id() === chatState.activeId() && detail().kind !== "preview" && externalView() === null;
  const unread = () => isThreadUnread(id());
  const menuOpen = () => openMenuId() === id();
  const renaming = () => rowRenameId() === id();
  // A conversation without a title yet reads as a new one, never as its internal id.
  const title = () => (typeof props.thread.title === "string" ? props.thread.title.trim() : "") || t("thread.new");
  let openButton: HTMLButtonElement | undefined;
  onMount(() => takeFocusHandover(id(), openButton));

  const open = () => {
    closePreview();
    void openThread(id());
  };

  return (
    <div class="thread-item chat-thread kit-item" classList={{ active: active(), unread: unread(), renaming: renaming() }}>
      <Show
        when={renaming()}
        fallback={
          <button ref={openButton} type="button" class="thread-open kit-plain" aria-current={active() ? "true" : undefined} onClick={open}>
            <Show when={unread()}>
              <span class="thread-unread-dot" aria-hidden="true" />
            </Show>
            <span class="thread-title">{title()}</span>
            <span class="thread-time">{listTimeIn(currentLanguage, props.thread.updated_at, threadNow())}</span>
          </button>
        }
      >
        {/* An item-menu area for the frame, so pressing into the field keeps the phone drawer open. */}
        <div class="thread-rename skill-menu">
          <TitleInput
            class="thread-rename-input"
            value={rowRenameText()}
            onInput={setRowRenameText}
            onCommit={() => void commitRowRename()}
            onCancel={cancelRowRename}
            onKeyDone={() => focusRowAfterRename(id(), openButton)}
          />
        </div>
      </Show>
      <div class="skill-menu thread-menu">
        <Menu
          label={t("skills.menu")}
          menuLabel={title()}
          triggerClass="thread-menu-btn"
          open={menuOpen()}
          onOpenChange={(open) => setOpenMenuId(open ? id() : null)}
          items={[
            canRenameRow(id()) && { label: t("thread.rename"), class: "thread-rename-entry", onSelect: () => void startRowRename(id()) },
            { label: t("thread.copy"), onSelect: () => void copyThread(id()) },
            { label: t("thread.delete"), class: "thread-delete", danger: true, onSelect: () => void deleteThread(id()) },
          ]}
        />
      </div>
    </div>
  );
}
