// State of the conversation columns: the columns, the live channel they share,
// loading threads into them, sending, and the conversation actions.
import { batch, createSignal } from "solid-js";
import type { Message, Thread } from "../core/api/types";
import { buildMessageFrame, type FrameHandlerTable } from "../core/live/frames";
import { createLiveChannel, type LiveChannel, type SocketConstructor, type Timers } from "../core/live/liveChannel";
import {
  applyConversationFrame,
  automaticTitle,
  clearResponding,
  type ColumnLine,
  type ConversationColumn,
} from "./conversationDispatch";
import { INITIAL_COLUMNS, MAX_COLUMNS, MIN_COLUMNS } from "./keys";

export type ColumnAction = "proposal" | "memo" | "memory";

export interface ConversationDeps {
  url: () => string;
  t: (key: string) => string;
  newConversationId: () => string;
  listThreads(): Promise<Thread[]>;
  fetchThreadMessages(id: string): Promise<Message[]>;
  createProposalDraftsFromThread(id: string, instruction?: string): Promise<{ task_ids: string[]; message: string }>;
  createMemoFromThread(id: string, instruction?: string): Promise<{ message: string }>;
  saveThreadToMemory(id: string): Promise<{ message: string }>;
  /** Asks for an optional instruction; null when cancelled. */
  askInstruction(kind: "proposal" | "memo"): Promise<string | null>;
  WebSocket?: SocketConstructor;
  timers?: Timers;
}

const FRAME_TYPES = [
  "thinking",
  "progress",
  "build_progress",
  "reply_delta",
  "reply_clear",
  "turn_status",
  "user_message",
  "reply",
  "reply_broadcast",
  "thread_message",
  "error",
];

export const MEMORY_EMPTY_ERROR = "conversation has no memory items";

function lineFromMessage(message: Message): ColumnLine {
  const role = message.role === "user" || message.role === "assistant" ? message.role : "system";
  return { role, text: typeof message.content === "string" ? message.content : "" };
}

export function createConversationColumns(deps: ConversationDeps) {
  const { t } = deps;
  let nextKey = 1;
  const fresh = (): ConversationColumn => ({
    key: nextKey++,
    conversationId: deps.newConversationId(),
    title: t("columns.new_conversation"),
    lines: [],
    draft: "",
    streaming: "",
    progress: "",
    responding: false,
    loading: false,
  });

  const [columns, setColumns] = createSignal<readonly ConversationColumn[]>(Array.from({ length: INITIAL_COLUMNS }, fresh));
  const [threads, setThreads] = createSignal<Thread[]>([]);
  const [menuFor, setMenuFor] = createSignal<number | null>(null);
  const [action, setAction] = createSignal<{ key: number; kind: ColumnAction } | null>(null);
  // The newest load of each column; an older answer is dropped.
  const loads = new Map<number, number>();
  let loadSeq = 0;

  const find = (key: number) => columns().find((c) => c.key === key);
  const patch = (key: number, change: (c: ConversationColumn) => Partial<ConversationColumn>) =>
    setColumns((list) => list.map((c) => (c.key === key ? { ...c, ...change(c) } : c)));
  const appendLine = (key: number, line: ColumnLine) => patch(key, (c) => ({ lines: [...c.lines, line] }));

  const handlers: FrameHandlerTable = {};
  for (const type of FRAME_TYPES) handlers[type] = (frame) => setColumns((list) => applyConversationFrame(list, frame, t));
  const channel: LiveChannel = createLiveChannel({
    url: deps.url,
    handlers,
    onClose: () => setColumns((list) => clearResponding(list)),
    WebSocket: deps.WebSocket,
    timers: deps.timers,
  });

  async function loadThread(key: number, thread: Thread): Promise<void> {
    const mine = ++loadSeq;
    loads.set(key, mine);
    patch(key, () => ({ loading: true }));
    try {
      const messages = await deps.fetchThreadMessages(thread.id);
      if (loads.get(key) !== mine) return;
      patch(key, () => ({
        conversationId: thread.id,
        title: thread.title || t("columns.new_conversation"),
        lines: messages.map(lineFromMessage),
        streaming: "",
        progress: "",
        responding: false,
        loading: false,
      }));
    } catch {
      if (loads.get(key) !== mine) return;
      patch(key, (c) => ({ loading: false, lines: [...c.lines, { role: "error", text: t("compose.gateway_down") }] }));
    }
  }

  /** Picker: "__new__" starts a fresh conversation, a thread id loads that thread. */
  function pick(key: number, value: string): void {
    if (!find(key)) return;
    if (value === "__new__") {
      loads.set(key, ++loadSeq);
      const { conversationId, title } = fresh();
      patch(key, () => ({ conversationId, title, lines: [], draft: "", streaming: "", progress: "", responding: false, loading: false }));
      return;
    }
    const thread = threads().find((th) => th.id === value);
    if (thread) void loadThread(key, thread);
  }

  async function open(): Promise<void> {
    channel.connect();
    let list: Thread[] = [];
    try {
      list = await deps.listThreads();
    } catch {
      list = [];
    }
    setThreads(list);
    const shown = columns();
    list.slice(0, Math.min(INITIAL_COLUMNS, shown.length)).forEach((thread, i) => void loadThread(shown[i].key, thread));
  }

  function setDraft(key: number, draft: string): void {
    patch(key, () => ({ draft }));
  }

  function send(key: number): void {
    const column = find(key);
    if (!column) return;
    const text = column.draft.trim();
    if (text === "" || column.responding) return;
    if (!channel.isOpen() || !channel.send(buildMessageFrame(text, column.conversationId))) {
      appendLine(key, { role: "error", text: t("compose.gateway_down") });
      return;
    }
    const newTitle = t("columns.new_conversation");
    // Every column showing this conversation shows the turn.
    setColumns((list) =>
      list.map((c) =>
        c.conversationId !== column.conversationId
          ? c
          : {
              ...c,
              responding: true,
              progress: t("progress.sending"),
              draft: c.key === key ? "" : c.draft,
              lines: [...c.lines, { role: "user", text }],
              title: automaticTitle(c, text, newTitle),
            },
      ),
    );
  }

  function canAct(key: number): boolean {
    const c = find(key);
    return !!c && channel.status() === "ok" && !c.responding && !c.loading && c.lines.length > 0 && action() === null;
  }

  async function runAction(key: number, kind: ColumnAction): Promise<void> {
    if (!canAct(key)) return;
    setMenuFor(null);
    let instruction: string | undefined;
    if (kind !== "memory") {
      const answer = await deps.askInstruction(kind);
      if (answer === null || !canAct(key)) return;
      instruction = answer;
    }
    const conversationId = find(key)!.conversationId;
    setAction({ key, kind });
    try {
      if (kind === "memo") {
        const done = await deps.createMemoFromThread(conversationId, instruction);
        appendLine(key, { role: "assistant", text: done.message || t("columns.action_memo_done") });
      } else if (kind === "proposal") {
        const done = await deps.createProposalDraftsFromThread(conversationId, instruction);
        const text = done.task_ids.length === 0 ? t("chat.actions.empty") : done.message || t("columns.action_proposal_done");
        appendLine(key, { role: "assistant", text });
      } else {
        const done = await deps.saveThreadToMemory(conversationId);
        appendLine(key, { role: "assistant", text: done.message || t("columns.action_memory_done") });
      }
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      const text =
        kind !== "memory"
          ? t("chat.actions.failed")
          : message === MEMORY_EMPTY_ERROR
            ? t("chat.actions.memory_empty")
            : t("chat.actions.memory_failed");
      appendLine(key, { role: "error", text });
    } finally {
      setAction(null);
    }
  }

  function add(): void {
    if (columns().length >= MAX_COLUMNS) return;
    setColumns((list) => [...list, fresh()]);
  }

  function remove(key: number): void {
    if (columns().length <= MIN_COLUMNS) return;
    batch(() => {
      loads.delete(key);
      if (menuFor() === key) setMenuFor(null);
      setColumns((list) => list.filter((c) => c.key !== key));
    });
  }

  return {
    columns,
    threads,
    status: channel.status,
    menuFor,
    setMenuFor,
    action,
    open,
    pick,
    setDraft,
    send,
    canAct,
    runAction,
    add,
    remove,
    dispose: () => channel.dispose(),
    /** For tests: the channel's frame handling. */
    channel,
  };
}

export type ConversationColumnsState = ReturnType<typeof createConversationColumns>;
