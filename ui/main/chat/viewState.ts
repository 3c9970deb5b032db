// State of the chat view beyond the shared conversation state: the composer,
// its attachments, the drag flag, the copy and save marks and the start of the
// introduction conversation. One instance per page, like the chat state.

import { createSignal } from "solid-js";
import type { Attachment } from "../logic/chatSend";

export const [composerText, setComposerText] = createSignal("");
export const [attachments, setAttachments] = createSignal<readonly Attachment[]>([]);
/** Files are being dragged over the main area. */
export const [dragging, setDragging] = createSignal(false);
/** The introduction conversation is being started. */
export const [growStarting, setGrowStarting] = createSignal(false);
/** Messages of the shown conversation are being fetched (the empty state waits). */
export const [loadingLines, setLoadingLines] = createSignal(false);
/**
 * The draft key whose composer content waits for the live channel: it is sent
 * as soon as the channel is open again (null when nothing waits).
 */
export const [waitingSend, setWaitingSend] = createSignal<string | null>(null);
/** Keys of the lines whose copy or save button shows a check mark. */
export const [copiedKey, setCopiedKey] = createSignal<string | null>(null);
export const [savedKey, setSavedKey] = createSignal<string | null>(null);

let composerElement: HTMLTextAreaElement | null = null;

export function registerComposer(element: HTMLTextAreaElement | null): void {
  composerElement = element;
}

export function composer(): HTMLTextAreaElement | null {
  return composerElement;
}

/** Runs `fn` at the next frame (soon after, where frames do not exist). */
export function nextFrame(fn: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => fn());
  else setTimeout(fn, 0);
}
