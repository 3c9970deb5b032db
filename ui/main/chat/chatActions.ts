// What the chat does: send, open and load conversations, start new ones and the
// introduction conversation, discuss a memo, comment on a skill, copy a line,
// save an answer to a memo, and attach files.

import { batch, createEffect, createRoot, untrack } from "solid-js";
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
import { handoverAction, interruptionStands, keepInComposer, retryText, waitingSendDue } from "../logic/chatTurns";
import { copyTextWithFallback, saveAnswerToMemo } from "../logic/saveToMemo";
import { LINE_MARK_MS } from "../logic/timing";
import {
  clearDetail,
  clearSearch,
  closeDrawer,
  leaveExternalView,
  liveStatus,
  organizeOnLeave,
  reloadThreads,
  sendFrame,
  isSocketOpen,
  setTabDirect,
  showToast,
  viewedExternal,
} from "./env";
import { clearDraft, currentDraftKey } from "./drafts";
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
  loadingLines,
  setWaitingSend,
  waitingSend,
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

function sendState(withAttachments = true): ChatSendState<Thread> {
  return {
    activeId: chatState.activeId(),
    freshId: chatState.freshId(),
    lines: chatState.lines(),
    running: chatState.running(),
    progress: chatState.progressLine(),
    composerText: composerText(),
    attachments: withAttachments ? attachments() : [],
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
 * Where a text to send comes from. The composer's own text goes with its
 * attachments and, once sent, leaves the composer and its kept draft empty.
 * Any other text (the palette, a retry, a skill comment) leaves the composer
 * alone; a palette text that cannot go out is kept in the composer instead.
 */
export type SendSource = "composer" | "palette" | "other";

export type SendResult = "sent" | "ignored" | "gatewayDown" | "kept";

/** Counts message loads; an answer that is not from the latest load is dropped. */
let loadSeq = 0;

/**
 * Keeps a palette text that cannot go out now in the composer, after any
 * draft there. Without a connection the not-connected line says so and the
 * text waits to go out when the channel is back.
 */
function keepUnsent(text: string, waitForConnection: boolean): SendResult {
  batch(() => {
    setComposerText(keepInComposer(composerText(), text));
    if (waitForConnection) setWaitingSend(currentDraftKey());
  });
  if (!waitForConnection) return "kept";
  showGatewayDown();
  return "gatewayDown";
}

/**
 * Sends a message in the shown conversation. When the channel is down an error
 * line says so and nothing typed is lost (see `SendSource`).
 */
export async function sendChatText(text: string, options: { source?: SendSource; again?: boolean } = {}): Promise<SendResult> {
  const source = options.source ?? "other";
  const fromComposer = source === "composer";
  const draftAtStart = currentDraftKey();
  if (source === "palette" && text.trim() !== "") {
    const action = handoverAction({ socketOpen: isSocketOpen(), running: chatState.isRunning(chatState.activeId()) });
    if (action !== "send") return keepUnsent(text, action === "waitForConnection");
  }
  const check = checkSend(sendState(fromComposer), text, isSocketOpen());
  if (check.kind === "ignore") return "ignored";
  if (check.kind === "gatewayDown") {
    showGatewayDown();
    return "gatewayDown";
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
      return "gatewayDown";
    }
    batch(() => {
      leaveExternalView();
      chatState.setActiveId(conversationId);
    });
    quiet(reloadThreads);
  }

  const before = sendState(fromComposer);
  const outcome = sendChat(before, text, {
    socketOpen: isSocketOpen(),
    now: new Date().toISOString(),
    texts: { sending: t("progress.sending"), gatewayDown: t("compose.gateway_down") },
    conversationId,
    again: options.again,
  });
  if (outcome.kind === "ignored") return "ignored";
  if (outcome.kind === "gatewayDown") {
    if (source === "palette") return keepUnsent(text, true);
    showGatewayDown();
    return "gatewayDown";
  }

  const next = outcome.state;
  // Lines loaded before this message was added would drop it again.
  loadSeq++;
  batch(() => {
    setLoadingLines(false);
    chatState.clearInterrupted(conversationId);
    chatState.noteTurnText(conversationId, outcome.frame.text);
    chatState.addRunning(conversationId);
    chatState.setProgressLine(next.progress);
    chatState.setLines(next.lines);
    if (next.threads !== before.threads) chatState.setThreads(next.threads);
    const entry = next.localThreads.get(conversationId);
    if (next.localThreads !== before.localThreads && entry) chatState.setLocalThread(conversationId, entry);
    if (next.freshId !== before.freshId) chatState.setFreshId(next.freshId);
    if (fromComposer) {
      setComposerText("");
      setAttachments([]);
      setWaitingSend(null);
    }
  });
  if (fromComposer) clearDraft(draftAtStart);
  scrollToBottom();

  if (!sendFrame(outcome.frame)) {
    // The socket went away between the check and the send: nothing was sent,
    // so the turn is not running and the text is not lost.
    batch(() => {
      chatState.removeRunning(conversationId);
      chatState.setProgressLine("");
      if (fromComposer) {
        setComposerText(before.composerText);
        setAttachments(before.attachments);
      }
    });
    if (source === "palette") return keepUnsent(text, true);
    showGatewayDown();
    return "gatewayDown";
  }
  return "sent";
}

/**
 * Enter in the composer (or its send button). While the channel is down the
 * message waits in the composer and goes out once it is back; while the
 * conversation's turn runs nothing is sent and the text stays.
 */
export function submitComposer(): void {
  const text = composerText();
  if (text.trim() === "" && attachments().length === 0) return;
  if (chatState.isRunning(chatState.activeId())) return;
  if (!isSocketOpen()) {
    setWaitingSend(currentDraftKey());
    return;
  }
  void sendChatText(text, { source: "composer" });
}

/** Stops waiting for the connection; the text stays in the composer. */
export function cancelWaitingSend(): void {
  setWaitingSend(null);
}

/** Sends the question of the shown conversation's interrupted turn again. */
export function retryInterrupted(): Promise<SendResult> {
  const id = chatState.activeId();
  const text = retryText(chatState.interrupted().get(id), chatState.lines());
  if (text === null) return Promise.resolve("ignored");
  return sendChatText(text, { source: "other", again: true });
}

createRoot(() => {
  // The message that waited for the connection goes out once the channel is
  // open and the catch-up load of the shown conversation is over.
  createEffect(() => {
    const due = waitingSendDue({
      waitingFor: waitingSend(),
      shownKey: currentDraftKey(),
      status: liveStatus(),
      running: chatState.isRunning(chatState.activeId()),
      loading: loadingLines(),
    });
    if (!due) return;
    untrack(() => {
      setWaitingSend(null);
      void sendChatText(composerText(), { source: "composer" });
    });
  });
});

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
    // A failed load (the gateway away again) keeps what is shown: emptying the
    // thread would leave only the exchanges that arrive afterwards.
    if (seq === loadSeq) setLoadingLines(false);
    return;
  }
  if (seq !== loadSeq) return;
  setLoadingLines(false);
  if (chatState.activeId() !== id || viewedExternal()) return;
  batch(() => {
    chatState.setLines(reuseShownLines(chatState.lines(), lines));
    const interrupted = chatState.interrupted().get(id);
    if (interrupted && !interruptionStands(interrupted, lines)) chatState.clearInterrupted(id);
  });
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
  return sendChatText(text).then(() => undefined);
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
