// Renaming the active conversation from the chat header.

import { createSignal } from "solid-js";
import { renameThread } from "../../core/api";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { canRename, renameTitleToSend } from "../logic/threadList";
import { externalView } from "./externalThreads";

const [renaming, setRenaming] = createSignal(false);
const [renameText, setRenameText] = createSignal("");

export { renaming, renameText, setRenameText };

/** The header title: the viewed outside thread's, the listed or cached title, "New thread", or the id. */
export function activeThreadTitle(): string {
  const viewed = externalView();
  if (viewed) return viewed.title.trim() || viewed.id;
  const id = chatState.activeId();
  const listed = chatState.threads().find((thread) => thread.id === id);
  const title = (listed?.title ?? chatState.localThreads().get(id)?.meta.title ?? "").trim();
  if (title !== "") return title;
  return t("thread.new");
}

export function canRenameActive(): boolean {
  return canRename({
    viewingExternal: externalView() !== null,
    activeId: chatState.activeId(),
    freshId: chatState.freshId(),
    threads: chatState.threads(),
  });
}

/** Starts editing with the current title; false when the conversation cannot be renamed. */
export function startRename(): boolean {
  if (!canRenameActive()) return false;
  const id = chatState.activeId();
  setRenameText(chatState.threads().find((thread) => thread.id === id)?.title.trim() ?? "");
  setRenaming(true);
  return true;
}

export function cancelRename(): void {
  setRenaming(false);
}

/**
 * Sends a new title for a listed conversation when it differs from the current
 * one and is not blank; the list takes the gateway's title. A failure keeps the old title.
 */
export async function renameListedThread(id: string, edited: string): Promise<void> {
  const thread = chatState.threads().find((entry) => entry.id === id);
  if (!thread) return;
  const title = renameTitleToSend(edited, thread.title);
  if (title === null) return;
  try {
    const updated = await renameThread(id, title);
    chatState.mergeThreadMeta({ id, title: typeof updated.title === "string" ? updated.title : title });
  } catch {
    // the old title stays
  }
}

export function renameActiveThread(edited: string): Promise<void> {
  return renameListedThread(chatState.activeId(), edited);
}

/** Ends editing and sends the edited title (Enter, or leaving the field). */
export async function commitRename(): Promise<void> {
  if (!renaming()) return;
  setRenaming(false);
  await renameActiveThread(renameText());
}

// Renaming from a thread row's menu: one row at a time edits its title in place.
const [rowRenameId, setRowRenameId] = createSignal<string | null>(null);
const [rowRenameText, setRowRenameText] = createSignal("");

export { rowRenameId, rowRenameText, setRowRenameText };

/** Only conversations the gateway lists can be renamed (not one that lives only in this window). */
export function canRenameRow(id: string): boolean {
  return chatState.threads().some((thread) => thread.id === id);
}

export function startRowRename(id: string): boolean {
  if (!canRenameRow(id)) return false;
  setRowRenameText(chatState.threads().find((thread) => thread.id === id)?.title.trim() ?? "");
  setRowRenameId(id);
  return true;
}

export function cancelRowRename(): void {
  setRowRenameId(null);
}

export async function commitRowRename(): Promise<void> {
  const id = rowRenameId();
  if (id === null) return;
  setRowRenameId(null);
  await renameListedThread(id, rowRenameText());
}
