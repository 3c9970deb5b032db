// What the chat does: send, open and load conversations, start new ones and the
// introduction conversation, discuss a memo, comment on a skill, copy a line,
// save an answer to a memo, and attach files.

import { batch } from "solid-js";
import {
  fetchThreadMessages,
  finalizeMemo,
  importExternalThread,
  listMemos,
  saveMemo,
  startGrow,
  type Thread,
} from "../../core/api";
import { copyText } from "../../core/bridge";
import { newConversationId, readFileAsDataUrl } from "../../core/gateway";
import { t } from "../../core/i18n";
import { chatState, type ChatLine } from "../../core/stores/chatState";
import { memoAttachment, readAttachments } from "../logic/attachments";
import { lineKey, messagesToLines } from "../logic/chatLines";
import { checkSend, sendChat, type ChatSendState } from "../logic/chatSend";
import { copyTextWithFallback, saveAnswerToMemo } from "../logic/saveToMemo";
import { LINE_MARK_MS } from "../logic/timing";
import {
  clearDetail,
  clearSearch,
  closeDrawer,
  leaveExternalView,
  organizeOnLeave,
  reloadThreads,
  sendFrame,
  isSocketOpen,
  setTabDirect,
  showToast,
  viewedExternal,
} from "./env";
import { reuseShownLines } from "./reuseLines";
import { highlightLine, restoreScroll, scrollToBottom } from "./scrolling";
import {
  attachments,
  composer,
  composerText,
  nextFrame,
  setAttachments,
  setComposerText,
  setCopiedKey,
  setGrowStarting,
  setLoadingLines,
  setSavedKey,
  growStarting,
} from "./viewState";

export { highlightLine, restoreScroll, scrollToBottom };

const quiet = (run: () => unknown): void => {
  try {
    void Promise.resolve(run()).catch(() => undefined);
  } catch {
    // background steps never break the action that started them
  }
};

function newId(): string {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

function isListed(id: string): boolean {
  return chatState.threads().some((thread) => thread.id === id);
}

function sendState(): ChatSendState<Thread> {
  return {
    activeId: chatState.activeId(),
    freshId: chatState.freshId(),
    lines: chatState.lines(),
    running: chatState.running(),
    progress: chatState.progressLine(),
    composerText: composerText(),
    attachments: attachments(),
    threads: chatState.threads(),
    localThreads: chatState.localThreads(),
  };
}

function showGatewayDown(): void {
  chatState.appendLine({ role: "error", text: t("compose.gateway_down") });
  scrollToBottom();
}

/** Focuses the composer without scrolling, and once more at the next frame. */
export function focusComposer(): void {
  const focus = () => composer()?.focus({ preventScroll: true });
  focus();
  nextFrame(focus);
}

/**
 * Sends a message in the shown conversation with the composer's attachments.
 * When the channel is down an error line says so and the composer keeps everything.
 */
export async function sendChatText(text: string): Promise<void> {
  const check = checkSend(sendState(), text, isSocketOpen());
  if (check.kind === "ignore") return;
  if (check.kind === "gatewayDown") {
    showGatewayDown();
    return;
  }

  const external = viewedExternal();
  if (!external && chatState.activeId().trim() === "") {
    // Nothing was restored or opened yet: this message starts a new conversation.
    const id = newConversationId();
    batch(() => {
      chatState.setActiveId(id);
      chatState.setFreshId(id);
    });
  }
  let conversationId = chatState.activeId();
  if (external) {
    try {
      conversationId = await importExternalThread(external.channel, external.id);
    } catch {
      showGatewayDown();
      return;
    }
    batch(() => {
      leaveExternalView();
      chatState.setActiveId(conversationId);
    });
    quiet(reloadThreads);
  }

  const before = sendState();
  const outcome = sendChat(before, text, {
    socketOpen: isSocketOpen(),
    now: new Date().toISOString(),
    texts: { sending: t("progress.sending"), gatewayDown: t("compose.gateway_down") },
    conversationId,
  });
  if (outcome.kind === "ignored") return;
  if (outcome.kind === "gatewayDown") {
    showGatewayDown();
    return;
  }

  const next = outcome.state;
  batch(() => {
    chatState.addRunning(conversationId);
    chatState.setProgressLine(next.progress);
    chatState.setLines(next.lines);
    if (next.threads !== before.threads) chatState.setThreads(next.threads);
    const entry = next.localThreads.get(conversationId);
    if (next.localThreads !== before.localThreads && entry) chatState.setLocalThread(conversationId, entry);
    if (next.freshId !== before.freshId) chatState.setFreshId(next.freshId);
    setComposerText("");
    setAttachments([]);
  });
  scrollToBottom();

  if (!sendFrame(outcome.frame)) {
    // The socket went away between the check and the send: nothing was sent,
    // so the turn is not running and the composer gets its content back.
    batch(() => {
      chatState.removeRunning(conversationId);
      chatState.setProgressLine("");
      setComposerText(before.composerText);
      setAttachments(before.attachments);
    });
    showGatewayDown();
  }
}

/**
 * Keeps the shown lines in the conversation's local cache entry, when it has
 * one. While a thread from another channel is shown the lines are that
 * thread's, not the conversation's, so nothing is kept.
 */
function keepLinesInCache(id: string): void {
  if (viewedExternal()) return;
  const entry = chatState.localThreads().get(id);
  if (entry) chatState.setLocalThread(id, { ...entry, lines: [...chatState.lines()] });
}

function resetTurnView(): void {
  chatState.clearStreamed();
  chatState.setProgressLine("");
}

export function startNewThread(): void {
  keepLinesInCache(chatState.activeId());
  const id = newConversationId();
  closeDrawer();
  batch(() => {
    leaveExternalView();
    chatState.setActiveId(id);
    chatState.setFreshId(id);
    chatState.setLines([]);
    resetTurnView();
    setLoadingLines(false);
  });
  clearSearch();
  focusComposer();
  scrollToBottom();
}

export type LoadMode = "bottom" | "restore" | { highlight: string };

let loadSeq = 0;

/**
 * Loads a conversation's messages as lines (none when the load fails), then
 * highlights, scrolls to the end or restores the remembered offset. An answer
 * that arrives after another conversation was opened is dropped.
 */
export async function loadThreadMessages(id: string, mode: LoadMode | string = "bottom"): Promise<void> {
  const seq = ++loadSeq;
  setLoadingLines(true);
  let lines: ChatLine[];
  try {
    lines = messagesToLines(await fetchThreadMessages(id));
  } catch {
    lines = [];
  }
  if (seq !== loadSeq) return;
  setLoadingLines(false);
  if (chatState.activeId() !== id || viewedExternal()) return;
  chatState.setLines(reuseShownLines(chatState.lines(), lines));
  if (mode === "bottom") scrollToBottom();
  else if (mode === "restore") restoreScroll();
  else highlightLine(typeof mode === "string" ? mode : mode.highlight);
}

/** Shows a conversation, optionally scrolled to the first line containing `highlight`. */
export function openThread(id: string, highlight?: string): void {
  const previous = chatState.activeId();
  const external = viewedExternal();
  if (id === previous && !external) {
    if (highlight) highlightLine(highlight);
    else if (chatState.lines().length === 0 && !chatState.isRunning(id) && isListed(id)) {
      void loadThreadMessages(id, "bottom");
    }
    return;
  }
  if (!external) quiet(() => organizeOnLeave(previous));
  keepLinesInCache(previous);
  const cached = chatState.localThreads().get(id);
  const fromCache = cached !== undefined && !isListed(id);
  batch(() => {
    leaveExternalView();
    chatState.setActiveId(id);
    resetTurnView();
    chatState.setLines(fromCache ? cached.lines : []);
  });
  if (fromCache) {
    loadSeq++;
    setLoadingLines(false);
    if (highlight) highlightLine(highlight);
    else scrollToBottom();
    return;
  }
  void loadThreadMessages(id, highlight ? { highlight } : "bottom");
}

/** Starts the introduction conversation; resolves whether it started. */
export async function startGrowIntro(): Promise<boolean> {
  let started: { conversation_id: string; title: string; message: string };
  try {
    started = await startGrow("intro");
  } catch {
    return false;
  }
  const id = started.conversation_id;
  if (!id) return false;
  keepLinesInCache(chatState.activeId());
  const now = new Date().toISOString();
  const lines: ChatLine[] = [{ role: "assistant", text: started.message }];
  const existing = chatState.localThreads().get(id);
  batch(() => {
    clearDetail();
    setTabDirect("chat");
    leaveExternalView();
    chatState.setActiveId(id);
    resetTurnView();
    chatState.setLines(lines);
    chatState.setLocalThread(id, {
      meta: {
        ...existing?.meta,
        id,
        title: started.title || id,
        created_at: existing?.meta.created_at ?? now,
        updated_at: now,
        message_count: 1,
      },
      lines,
    });
  });
  loadSeq++;
  setLoadingLines(false);
  clearSearch();
  scrollToBottom();
  quiet(reloadThreads);
  return true;
}

/** The casual-chat choice: shows the waiting block while the introduction starts, an error line when it did not. */
export async function startGrowIntroWithFeedback(): Promise<void> {
  if (growStarting()) return;
  closeDrawer();
  batch(() => {
    setTabDirect("chat");
    clearDetail();
    leaveExternalView();
    chatState.setLines([]);
    chatState.clearStreamed();
    setGrowStarting(true);
    chatState.setProgressLine(t("progress.thinking"));
  });
  clearSearch();
  let started = false;
  try {
    started = await startGrowIntro();
  } finally {
    setGrowStarting(false);
  }
  if (!started) {
    chatState.setProgressLine("");
    chatState.appendLine({ role: "error", text: t("grow.start_error") });
    scrollToBottom();
  }
}

/** Opens a new conversation with the memo attached, ready for the user's message. */
export function discussMemo(filename: string, title: string, content: string): void {
  clearDetail();
  setTabDirect("chat");
  startNewThread();
  setAttachments([memoAttachment(filename, title, content, newId())]);
  focusComposer();
}

/** Sends a comment about a skill in a new conversation. */
export function sendSkillComment(text: string): Promise<void> {
  clearDetail();
  setTabDirect("chat");
  const id = newConversationId();
  batch(() => {
    leaveExternalView();
    chatState.setActiveId(id);
    chatState.setFreshId(id);
    chatState.setLines([]);
    setAttachments([]);
    setLoadingLines(false);
  });
  loadSeq++;
  clearSearch();
  scrollToBottom();
  return sendChatText(text);
}

/** Appends readable files to the composer's attachments; unreadable ones are skipped. */
export async function attachFiles(files: readonly File[]): Promise<void> {
  if (files.length === 0) return;
  const added = await readAttachments(files, readFileAsDataUrl, newId);
  if (added.length > 0) setAttachments((current) => [...current, ...added]);
}

const markTimers = new Map<(key: string | null) => void, ReturnType<typeof setTimeout>>();

function showMark(set: (key: string | null) => void, key: string): void {
  set(key);
  clearTimeout(markTimers.get(set));
  markTimers.set(
    set,
    setTimeout(() => set(null), LINE_MARK_MS),
  );
}

function pageClipboard(): ((text: string) => Promise<void>) | undefined {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  return clipboard?.writeText ? (text) => clipboard.writeText(text) : undefined;
}

/** Copies a line's text; the check mark and the toast show only when it worked. */
export async function copyLineText(line: ChatLine, index: number): Promise<boolean> {
  const ok = await copyTextWithFallback(line.text, { pageClipboard: pageClipboard(), shellCopy: copyText });
  if (ok) {
    showMark(setCopiedKey, lineKey(line, index));
    showToast(t("message.copied"));
  }
  return ok;
}

let knownMemoNames: string[] = [];

async function readMemoNames(): Promise<string[]> {
  knownMemoNames = (await listMemos()).map((memo) => memo.filename);
  return knownMemoNames;
}

/** Saves an answer as a memo under a free name. */
export async function saveLineToMemo(line: ChatLine, index: number): Promise<boolean> {
  const result = await saveAnswerToMemo(line.text, {
    listMemoNames: readMemoNames,
    loadedMemoNames: () => knownMemoNames,
    saveMemo,
    reloadMemos: async () => {
      await readMemoNames();
    },
    finalizeMemo: async (filename) => (await finalizeMemo(filename)) !== null,
    newMemoName: t("memo.new"),
  });
  if (result.kind === "saved") {
    showMark(setSavedKey, lineKey(line, index));
    showToast(t("message.saved_memo"));
    return true;
  }
  if (result.kind === "failed") showToast(t("message.save_memo_failed"));
  return false;
}
