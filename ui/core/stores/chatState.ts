import { batch, createRoot, createSignal, type Accessor } from "solid-js";
import type { Thread } from "../api";

// Conversation state of the main window: the shown conversation's lines, the turn
// in progress (running set, progress line, streamed text), the thread list with
// the local cache of conversations the gateway does not list yet, and the
// window-wide intent mode. The live channel writes it; the chat views render it.

export type ChatRole = "user" | "assistant" | "system" | "error";

export interface ChatLine {
  role: ChatRole;
  text: string;
  id?: string;
}

/** The thread record kept for a conversation the gateway does not list yet. */
export interface LocalThreadMeta {
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
  message_count: number;
  tags?: string[];
  [member: string]: unknown;
}

export interface LocalThread {
  meta: LocalThreadMeta;
  lines: ChatLine[];
}

export type IntentMode = "chat" | "build";

export const NO_RESPONSE_TEXT = "(no response)";

/**
 * A turn the live channel dropped before its answer was complete: the text
 * that was asked (empty when it was not seen here) and the part of the answer
 * that had streamed in (empty when none had, or when it was not shown).
 */
export interface InterruptedTurn {
  question: string;
  partial: string;
}

export interface TurnSnapshot {
  activeId: string;
  running: ReadonlySet<string>;
  streamed: string;
  /** The text each running turn was started with, when known. */
  turnTexts: ReadonlyMap<string, string>;
  interrupted: ReadonlyMap<string, InterruptedTurn>;
}

/**
 * Every running turn ends when the channel closes. Each becomes an interrupted
 * turn that keeps its question and, for the shown conversation, the answer
 * streamed so far, so nothing that was on screen disappears.
 */
export function interruptRunningTurns(s: TurnSnapshot): Map<string, InterruptedTurn> {
  const next = new Map(s.interrupted);
  for (const id of s.running) {
    next.set(id, { question: s.turnTexts.get(id) ?? "", partial: id === s.activeId ? s.streamed : "" });
  }
  return next;
}

export interface ChatState {
  activeId: Accessor<string>;
  setActiveId(id: string): void;
  /** The id made by the last new-thread action while nothing has been sent in it. */
  freshId: Accessor<string | null>;
  setFreshId(id: string | null): void;
  /** True when a frame with this conversation id (or none) concerns the shown conversation. */
  isActive(conversationId: string | undefined | null): boolean;

  lines: Accessor<readonly ChatLine[]>;
  setLines(lines: readonly ChatLine[]): void;
  appendLine(line: ChatLine): void;

  running: Accessor<ReadonlySet<string>>;
  isRunning(conversationId: string): boolean;
  addRunning(conversationId: string): void;
  removeRunning(conversationId: string): void;
  clearRunning(): void;

  progressLine: Accessor<string>;
  setProgressLine(text: string): void;

  /** Answer text streamed so far; kept apart from the lines so a delta re-renders only itself. */
  streamedText: Accessor<string>;
  appendStreamed(delta: string): void;
  clearStreamed(): void;

  halyard: Accessor<ReadonlyMap<string, string>>;
  setHalyard(conversationId: string, title: string): void;
  clearHalyard(conversationId: string): void;

  intentMode: Accessor<IntentMode>;
  setIntentMode(mode: IntentMode): void;

  /** The gateway's thread list. */
  threads: Accessor<readonly Thread[]>;
  setThreads(threads: readonly Thread[]): void;

  localThreads: Accessor<ReadonlyMap<string, LocalThread>>;
  setLocalThread(conversationId: string, entry: LocalThread): void;
  deleteLocalThread(conversationId: string): void;
  /** Appends a line to the cached conversation; false when it has no cache entry. */
  appendToLocalThread(conversationId: string, line: ChatLine): boolean;

  /** Merges changed thread members into the listed thread and the cached meta with that id. */
  mergeThreadMeta(thread: { id?: string; [member: string]: unknown }): void;

  /** Remembers the text a turn was started with, for a retry after an interruption. */
  noteTurnText(conversationId: string, text: string): void;
  /** Turns cut short by a closed channel, by conversation. */
  interrupted: Accessor<ReadonlyMap<string, InterruptedTurn>>;
  clearInterrupted(conversationId: string): void;
  /**
   * The channel closed: every running turn becomes an interrupted one (keeping
   * the streamed text), the running set and the progress line are emptied.
   */
  interruptTurns(): void;
}

export function createChatState(initialActiveId = ""): ChatState {
  const [activeId, setActiveId] = createSignal(initialActiveId);
  const [freshId, setFreshId] = createSignal<string | null>(null);
  const [lines, setLines] = createSignal<readonly ChatLine[]>([]);
  const [running, setRunning] = createSignal<ReadonlySet<string>>(new Set());
  const [progressLine, setProgressLine] = createSignal("");
  const [streamedText, setStreamedText] = createSignal("");
  const [halyard, setHalyardMap] = createSignal<ReadonlyMap<string, string>>(new Map());
  const [intentMode, setIntentMode] = createSignal<IntentMode>("chat");
  const [threads, setThreads] = createSignal<readonly Thread[]>([]);
  const [localThreads, setLocalThreads] = createSignal<ReadonlyMap<string, LocalThread>>(new Map());
  const [interrupted, setInterrupted] = createSignal<ReadonlyMap<string, InterruptedTurn>>(new Map());
  // Not reactive: read only when a turn is interrupted.
  const turnTexts = new Map<string, string>();

  function updateSet(id: string, add: boolean): void {
    const current = running();
    if (current.has(id) === add) return;
    const next = new Set(current);
    if (add) next.add(id);
    else next.delete(id);
    setRunning(next);
  }

  function updateLocal(fn: (map: Map<string, LocalThread>) => boolean): void {
    const next = new Map(localThreads());
    if (fn(next)) setLocalThreads(next);
  }

  return {
    activeId,
    setActiveId: (id) => setActiveId(id),
    freshId,
    setFreshId: (id) => setFreshId(id),
    isActive: (id) => !id || id === activeId(),

    lines,
    setLines: (next) => setLines(next),
    appendLine: (line) => setLines((prev) => [...prev, line]),

    running,
    isRunning: (id) => running().has(id),
    addRunning: (id) => updateSet(id, true),
    removeRunning: (id) => {
      turnTexts.delete(id);
      updateSet(id, false);
    },
    clearRunning: () => {
      if (running().size > 0) setRunning(new Set<string>());
    },

    noteTurnText: (id, text) => {
      turnTexts.set(id, text);
    },
    interrupted,
    clearInterrupted: (id) => {
      if (!interrupted().has(id)) return;
      const next = new Map(interrupted());
      next.delete(id);
      setInterrupted(next);
    },
    interruptTurns: () =>
      batch(() => {
        const current = running();
        if (current.size > 0) {
          setInterrupted(
            interruptRunningTurns({
              activeId: activeId(),
              running: current,
              streamed: streamedText(),
              turnTexts,
              interrupted: interrupted(),
            }),
          );
          for (const id of current) turnTexts.delete(id);
          setRunning(new Set<string>());
          setStreamedText("");
        }
        setProgressLine("");
      }),

    progressLine,
    setProgressLine: (text) => setProgressLine(text),

    streamedText,
    appendStreamed: (delta) => {
      if (delta) setStreamedText((prev) => prev + delta);
    },
    clearStreamed: () => setStreamedText(""),

    halyard,
    setHalyard: (id, title) => {
      const next = new Map(halyard());
      next.set(id, title);
      setHalyardMap(next);
    },
    clearHalyard: (id) => {
      if (!halyard().has(id)) return;
      const next = new Map(halyard());
      next.delete(id);
      setHalyardMap(next);
    },

    intentMode,
    setIntentMode: (mode) => setIntentMode(mode),

    threads,
    setThreads: (next) => setThreads(next),

    localThreads,
    setLocalThread: (id, entry) =>
      updateLocal((map) => {
        map.set(id, entry);
        return true;
      }),
    deleteLocalThread: (id) => updateLocal((map) => map.delete(id)),
    appendToLocalThread: (id, line) => {
      let found = false;
      updateLocal((map) => {
        const entry = map.get(id);
        if (!entry) return false;
        map.set(id, { ...entry, lines: [...entry.lines, line] });
        found = true;
        return true;
      });
      return found;
    },

    mergeThreadMeta: (thread) => {
      const id = thread.id;
      if (typeof id !== "string" || !id) return;
      batch(() => {
        const list = threads();
        if (list.some((entry) => entry.id === id)) {
          setThreads(list.map((entry) => (entry.id === id ? { ...entry, ...thread, id } : entry)));
        }
        updateLocal((map) => {
          const entry = map.get(id);
          if (!entry) return false;
          map.set(id, { ...entry, meta: { ...entry.meta, ...thread, id } });
          return true;
        });
      });
    },
  };
}

/** The main window's conversation state, one per page. */
export const chatState: ChatState = createRoot(() => createChatState());
