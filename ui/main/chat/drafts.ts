// The composer's text belongs to the conversation it was typed in: it is kept
// per conversation, in memory and in local storage, and put back when that
// conversation is shown again, also after a reload.

import { createEffect, createRoot, untrack } from "solid-js";
import { chatState } from "../../core/stores/chatState";
import {
  DRAFTS_STORAGE_KEY,
  draftKey,
  draftText,
  parseDrafts,
  serializeDrafts,
  setDraft,
  type Drafts,
} from "../logic/chatDrafts";
import { viewedExternal } from "./env";
import { composerText, setComposerText, setWaitingSend } from "./viewState";

/** Writes are gathered for this long; leaving the page writes at once. */
const SAVE_DELAY_MS = 300;

function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function readStored(): Drafts {
  try {
    return parseDrafts(pageStorage()?.getItem(DRAFTS_STORAGE_KEY) ?? null);
  } catch {
    return new Map();
  }
}

let drafts: Drafts = readStored();
let saveTimer: ReturnType<typeof setTimeout> | null = null;

/** Writes the drafts now; a full or unavailable storage keeps them in memory only. */
export function flushDrafts(): void {
  if (saveTimer !== null) clearTimeout(saveTimer);
  saveTimer = null;
  const storage = pageStorage();
  if (!storage) return;
  try {
    if (drafts.size === 0) storage.removeItem(DRAFTS_STORAGE_KEY);
    else storage.setItem(DRAFTS_STORAGE_KEY, serializeDrafts(drafts));
  } catch {
    // quota exceeded or storage switched off: the drafts live until the page goes
  }
}

function record(key: string, text: string): void {
  const next = setDraft(drafts, key, text, Date.now());
  if (next === drafts) return;
  drafts = next;
  if (saveTimer === null) saveTimer = setTimeout(flushDrafts, SAVE_DELAY_MS);
}

/** The key of the shown conversation's draft. */
export function currentDraftKey(): string {
  return draftKey(chatState.activeId(), viewedExternal());
}

/** Forgets the draft kept under `key` (its message was sent). */
export function clearDraft(key: string): void {
  record(key, "");
}

/** The draft kept for a conversation (for tests and the start-up). */
export function keptDraft(key: string): string {
  return draftText(drafts, key);
}

let shownKey = "";

createRoot(() => {
  // Every change of the text is kept under the shown conversation; showing
  // another conversation puts its own draft in the composer, and a message
  // waiting for the connection stays with the conversation it was typed in.
  createEffect(() => {
    const key = currentDraftKey();
    const text = composerText();
    untrack(() => {
      if (key === shownKey) {
        record(key, text);
        return;
      }
      shownKey = key;
      setWaitingSend(null);
      const kept = draftText(drafts, key);
      if (kept !== text) setComposerText(kept);
    });
  });
});

if (typeof window !== "undefined") {
  window.addEventListener("pagehide", flushDrafts);
  if (typeof document !== "undefined") {
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") flushDrafts();
    });
  }
}
