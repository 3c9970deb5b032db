import { Show, createSignal } from "solid-js";
import type { Thread } from "../../core/api";
import { formatRelativeTime, t } from "../../core/i18n";
import { MoreIcon } from "../../core/icons";
import { chatState, type LocalThreadMeta } from "../../core/stores/chatState";
import { externalView } from "./externalThreads";
import { threadNow } from "./threadClock";
import { copyThread, deleteThread } from "./threadListActions";
import { closePreview, detail, isThreadUnread, openThread } from "./windowOps";

const [openMenuId, setOpenMenuId] = createSignal<string | null>(null);

/** One conversation of the list: title, age, unread dot and its "⋯" menu. */
export function ThreadRow(props: { thread: Thread | LocalThreadMeta }) {
  const id = () => props.thread.id;
  const active = () => id() === chatState.activeId() && detail().kind !== "preview" && externalView() === null;
  const unread = () => isThreadUnread(id());
  const menuOpen = () => openMenuId() === id();
  const title = () => (typeof props.thread.title === "string" ? props.thread.title.trim() : "") || id();

  const choose = (run: (id: string) => unknown) => {
    setOpenMenuId(null);
    void run(id());
  };
  const open = () => {
    closePreview();
    void openThread(id());
  };

  return (
    <div class="thread-item chat-thread" classList={{ active: active(), unread: unread() }}>
      <button type="button" class="thread-open" aria-current={active() ? "true" : undefined} onClick={open}>
        <Show when={unread()}>
          <span class="thread-unread-dot" aria-hidden="true" />
        </Show>
        <span class="thread-title">{title()}</span>
        <span class="thread-time">{formatRelativeTime(props.thread.updated_at, threadNow())}</span>
      </button>
      <div
        class="skill-menu thread-menu"
        onKeyDown={(e) => {
          if (e.key === "Escape" && menuOpen()) setOpenMenuId(null);
        }}
      >
        <button
          type="button"
          class="thread-menu-btn"
          classList={{ open: menuOpen() }}
          title={t("skills.menu")}
          aria-label={t("skills.menu")}
          aria-haspopup="menu"
          aria-expanded={menuOpen()}
          onClick={() => setOpenMenuId(menuOpen() ? null : id())}
        >
          <MoreIcon />
        </button>
        <Show when={menuOpen()}>
          <div class="item-menu-backdrop" onClick={() => setOpenMenuId(null)} />
          <div class="item-menu" role="menu">
            <button type="button" role="menuitem" class="item-menu-entry" onClick={() => choose(copyThread)}>
              {t("thread.copy")}
            </button>
            <button
              type="button"
              role="menuitem"
              class="item-menu-entry thread-delete danger"
              onClick={() => choose(deleteThread)}
            >
              {t("thread.delete")}
            </button>
          </div>
        </Show>
      </div>
    </div>
  );
}
