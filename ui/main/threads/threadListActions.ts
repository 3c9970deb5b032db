// The thread list: reloading it, tidying a thread up when it is left, opening
// one from a link, deleting and copying whole conversations.

import { batch } from "solid-js";
import {
  deleteThread as deleteThreadRequest,
  fetchThreadMessages,
  listThreads,
  organizeThread,
} from "../../core/api";
import { copyText } from "../../core/bridge";
import { confirmDialog } from "../../core/dialogs";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { conversationText, messagesToLines, roleLabelKey } from "../logic/chatLines";
import { copyTextWithFallback } from "../logic/saveToMemo";
import { applyThreadListReload, deleteNeedsRequest } from "../logic/threadList";
import { externalView, reloadExternalThreads } from "./externalState";
import {
  clearDetail,
  loadThreadMessages,
  openThread,
  scrollToBottom,
  setTabDirect,
  showToast,
  startNewThread,
} from "./windowOps";

const isListed = (id: string) => chatState.threads().some((thread) => thread.id === id);

/**
 * Reloads the gateway's thread list. Listed conversations leave the local cache;
 * when the active conversation is unknown everywhere the first thread is shown.
 * Failures keep the last list. The outside threads are reloaded in every case.
 */
// Reloads come in bursts (replies, opening, resume); an answer is applied only
// when no newer reload's answer has been, so a slow, stale list never brings
// back an old order or switches away from a conversation it does not know yet.
let reloadsStarted = 0;
let reloadApplied = 0;

export async function reloadThreads(): Promise<void> {
  const request = ++reloadsStarted;
  try {
    const threads = await listThreads();
    if (request < reloadApplied) throw new Error("stale thread list");
    reloadApplied = request;
    const next = applyThreadListReload(threads, chatState.localThreads(), chatState.activeId(), chatState.freshId());
    batch(() => {
      chatState.setThreads(threads);
      for (const id of chatState.localThreads().keys()) {
        if (!next.localThreads.has(id)) chatState.deleteLocalThread(id);
      }
      if (next.openFirst !== null) chatState.setActiveId(next.openFirst);
    });
    // While an outside thread is read, its lines stay on screen.
    if (next.openFirst !== null && externalView() === null) await loadThreadMessages(next.openFirst, "bottom");
  } catch {
    // keep the last list
  }
  await reloadExternalThreads();
}

/**
 * Asks the gateway to tidy up (title, tags) a listed thread the user leaves; never
 * waits. Without an id it is the shown conversation (none while an outside thread is read).
 */
export function organizeOnLeave(id: string = externalView() === null ? chatState.activeId() : ""): void {
  if (id === "" || id === chatState.freshId() || !isListed(id)) return;
  void organizeThread(id).then(
    (thread) => {
      if (thread) chatState.mergeThreadMeta(thread);
    },
    () => undefined,
  );
}

/** Opens a thread named by a "korvel://thread/" link or a deep link. */
export async function openThreadByLink(id: string): Promise<void> {
  const known = () => isListed(id) || chatState.localThreads().has(id);
  if (!known()) await reloadThreads();
  setTabDirect("chat");
  clearDetail();
  if (known()) {
    await openThread(id);
    return;
  }
  chatState.appendLine({ role: "error", text: t("thread.link_not_found") });
  scrollToBottom();
}

/** Deletes a conversation after asking; one that only lives in this window needs no request. */
export async function deleteThread(id: string): Promise<void> {
  if (!(await confirmDialog(t("thread.delete_confirm")))) return;
  const needsRequest = deleteNeedsRequest(id, chatState.threads(), chatState.localThreads());
  chatState.deleteLocalThread(id);
  if (needsRequest) {
    try {
      await deleteThreadRequest(id);
    } catch {
      return;
    }
  }
  const remaining = chatState.threads().filter((thread) => thread.id !== id);
  chatState.setThreads(remaining);
  if (id !== chatState.activeId()) return;
  if (remaining.length > 0) await openThread(remaining[0].id);
  else startNewThread();
}

async function pageClipboard(text: string): Promise<void> {
  if (typeof navigator === "undefined" || !navigator.clipboard) throw new Error("no clipboard");
  await navigator.clipboard.writeText(text);
}

/** Copies a whole conversation as "<role>: <text>" blocks; failures show nothing. */
export async function copyThread(id: string): Promise<void> {
  let text: string;
  try {
    text = conversationText(messagesToLines(await fetchThreadMessages(id)), (role) => t(roleLabelKey(role)));
  } catch {
    return;
  }
  if (text.trim() === "") return;
  if (await copyTextWithFallback(text, { pageClipboard, shellCopy: copyText })) showToast(t("message.copied"));
}
