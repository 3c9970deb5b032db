import { For, Index, Show, createEffect, on, onCleanup, onMount, type Accessor } from "solid-js";
import * as api from "../core/api";
import { promptDialog } from "../core/dialogs";
import { liveChannelUrl, newConversationId } from "../core/gateway";
import { AgentIcon, BookIcon, CloseIcon, MoreIcon, NoteIcon } from "../core/icons";
import { t } from "../core/i18n";
import { Menu } from "../core/kit/menu";
import { requestOpenInMain } from "../core/pendingOpen";
import { handleRenderedLinkClick } from "../core/render";
import { ColumnsBar, useEscapeToLeave } from "./bar";
import type { ConversationColumn } from "./conversationDispatch";
import { createConversationColumns, type ColumnAction, type ConversationColumnsState } from "./conversationState";
import { MAX_COLUMNS, MIN_COLUMNS } from "./keys";
import { ColumnLineView, Composer, PendingLine, scrollToEnd } from "./parts";
import { IconButton } from "../core/kit/button";

const ACTIONS: { kind: ColumnAction; icon: typeof AgentIcon; label: string }[] = [
  { kind: "proposal", icon: AgentIcon, label: "chat.actions.proposal" },
  { kind: "memo", icon: NoteIcon, label: "chat.actions.memo" },
  { kind: "memory", icon: BookIcon, label: "chat.actions.memory" },
];

/** Clicks on rendered links: tasks, threads and files open in the main window. */
export function onColumnLinkClick(event: MouseEvent): void {
  handleRenderedLinkClick(event, {
    agentTask: (id) => requestOpenInMain({ kind: "agentTask", id }),
    thread: (id) => requestOpenInMain({ kind: "thread", id }),
    file: (path) => requestOpenInMain({ kind: "file", path }),
  });
}

export function ConversationColumns() {
  const state = createConversationColumns({
    url: () => liveChannelUrl,
    t,
    newConversationId,
    listThreads: api.listThreads,
    fetchThreadMessages: api.fetchThreadMessages,
    createProposalDraftsFromThread: api.createProposalDraftsFromThread,
    createMemoFromThread: api.createMemoFromThread,
    saveThreadToMemory: api.saveThreadToMemory,
    askInstruction: (kind) =>
      promptDialog(t(`chat.actions.${kind}_prompt`), {
        placeholder: t(`chat.actions.${kind}_prompt_placeholder`),
        confirmLabel: t(`chat.actions.${kind}_create`),
      }),
  });
  onMount(() => void state.open());
  onCleanup(() => state.dispose());
  useEscapeToLeave(() => {
    if (state.menuFor() === null) return false;
    state.setMenuFor(null);
    return true;
  });

  const statusPill = () => (
    <Show when={state.status() !== "ok"}>
      <span class="columns-status" classList={{ down: state.status() === "down" }} role="status">
        <span class="columns-status-dot" aria-hidden="true" />
        {t(state.status() === "down" ? "columns.status_down" : "columns.status_connecting")}
      </span>
    </Show>
  );

  return (
    <>
      <ColumnsBar
        title={t("columns.title")}
        status={statusPill()}
        canAdd={state.columns().length < MAX_COLUMNS}
        onAdd={state.add}
      />
      <div class="columns-grid" style={{ "--column-count": String(state.columns().length) }}>
        <Index each={state.columns()}>{(column) => <ConversationColumnView column={column} state={state} />}</Index>
      </div>
    </>
  );
}

function ConversationColumnView(props: { column: Accessor<ConversationColumn>; state: ConversationColumnsState }) {
  const { state } = props;
  const col = props.column;
  let body: HTMLDivElement | undefined;
  createEffect(on([() => col().lines, () => col().streaming], () => scrollToEnd(body)));
  const selected = () => (state.threads().some((th) => th.id === col().conversationId) ? col().conversationId : "__new__");
  const runningAction = () => {
    const a = state.action();
    return a && a.key === col().key ? a.kind : null;
  };
  const menuOpen = () => state.menuFor() === col().key;

  return (
    <section class="conv-column" aria-label={col().title}>
      <div class="conv-column-head">
        <select
          class="conv-column-pick"
          aria-label={col().title}
          value={selected()}
          disabled={col().loading}
          onChange={(event) => state.pick(col().key, event.currentTarget.value)}
        >
          <option value="__new__">{t("columns.new_conversation")}</option>
          <For each={state.threads()}>{(thread) => <option value={thread.id}>{thread.title || thread.id}</option>}</For>
        </select>
        <Menu
          label={t("chat.actions.menu")}
          triggerClass="conv-column-menu-button"
          class="conv-column-menu"
          trigger={<MoreIcon class="columns-icon" />}
          open={menuOpen()}
          onOpenChange={(open) => state.setMenuFor(open ? col().key : null)}
          items={ACTIONS.map((item) => ({
            label: (
              <>
                <item.icon class="columns-icon" />
                <span>{t(item.label)}</span>
              </>
            ),
            class: "conv-column-menu-item",
            disabled: !state.canAct(col().key),
            onSelect: () => void state.runAction(col().key, item.kind),
          }))}
        />
        <Show when={state.columns().length > MIN_COLUMNS}>
          <IconButton
            label={t("columns.remove")}
            tip
            class="conv-column-close"
            onClick={() => state.remove(col().key)}
          >
            <CloseIcon class="columns-icon" />
          </IconButton>
        </Show>
      </div>
      <div class="conv-column-thread" ref={body} onClick={onColumnLinkClick}>
        <For each={col().lines}>{(line) => <ColumnLineView role={line.role} text={line.text} />}</For>
        <Show when={col().streaming}>
          <ColumnLineView role="assistant" text={col().streaming} pending />
        </Show>
        <Show when={col().responding && !col().streaming}>
          <PendingLine text={col().progress || t("progress.thinking")} />
        </Show>
        <Show when={runningAction()}>
          {(kind) => <PendingLine text={t(kind() === "memory" ? "chat.actions.saving" : "chat.actions.creating")} />}
        </Show>
        <Show when={col().lines.length === 0 && !col().streaming && !col().responding}>
          <p class="conv-column-empty">{t("columns.empty")}</p>
        </Show>
      </div>
      <Composer
        value={col().draft}
        placeholder={t("columns.placeholder")}
        label={t("columns.placeholder")}
        disabled={col().loading}
        sendDisabled={col().responding || col().draft.trim() === ""}
        onInput={(value) => state.setDraft(col().key, value)}
        onSend={() => state.send(col().key)}
      />
    </section>
  );
}
