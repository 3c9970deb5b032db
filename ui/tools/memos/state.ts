// The memo list: the memos the gateway has, the search text, the tag filter
// and the memos found by meaning. The frame's hooks (reload, first memo) and
// the views read it; it loads no views.
import { createMemo, createRoot, createSignal } from "solid-js";
import { findRelatedMemos, listMemos, pinMemo } from "../../core/api/memos";
import type { Memo } from "../../core/api/types";
import { newMemo } from "../../main/frame/facade";
import { drafts, NEW_MEMO } from "./drafts";
import { filterMemos, relatedMemos, wantsMeaningSearch } from "./filter";

/** Wait after the last change of the search text before the search by meaning. */
export const MEANING_SEARCH_DELAY_MS = 250;
export const MEANING_SEARCH_LIMIT = 8;

const store = createRoot(() => {
  const [memos, setMemos] = createSignal<Memo[]>([]);
  const [search, setSearchText] = createSignal("");
  const [tag, setTag] = createSignal<string | null>(null);
  const [matches, setMatches] = createSignal<{ file: string }[]>([]);
  const shown = createMemo(() => filterMemos(memos(), search(), tag()));
  const related = createMemo(() => relatedMemos(matches(), memos(), shown(), tag()));
  return { memos, setMemos, search, setSearchText, tag, setTag, matches, setMatches, shown, related };
});

export const { memos, search, tag, shown, related } = store;

/**
 * The name a new memo being written will get, while it has not been saved yet
 * ("" while it is blank); null when no new memo is open. The list shows it at
 * its top, so the memo is there from its first letter.
 */
const [newMemoInWriting, setNewMemoInWriting] = createSignal<string | null>(null);
export { newMemoInWriting, setNewMemoInWriting };

let reloads = 0;

/** Reloads the list; a failure keeps the last one. Only the latest reload's answer is used. */
export async function reloadMemos(): Promise<void> {
  const ticket = ++reloads;
  try {
    const list = await listMemos();
    if (ticket === reloads) store.setMemos(list);
  } catch {
    // background refresh: the last list stays
  }
}

/**
 * The memo the tab opens first: none while a new memo's unsaved text waits in
 * the drafts (its editor is opened instead, with that text), else the first
 * memo of the list shown.
 */
export function firstMemo(): string | null {
  if (restoreNewMemoDraft()) return null;
  return store.shown()[0]?.filename ?? null;
}

/** Opens the new-memo editor when text typed into a new memo was never saved; true when it did. */
export function restoreNewMemoDraft(): boolean {
  if (!drafts.get(NEW_MEMO)) return false;
  newMemo();
  return true;
}

let searchTimer: ReturnType<typeof setTimeout> | undefined;
let searches = 0;

/** Sets the search text; from two characters the search by meaning runs once typing pauses. */
export function setSearch(value: string): void {
  store.setSearchText(value);
  clearTimeout(searchTimer);
  const ticket = ++searches;
  if (!wantsMeaningSearch(value)) {
    store.setMatches([]);
    return;
  }
  searchTimer = setTimeout(() => {
    const query = value.trim();
    findRelatedMemos(query, MEANING_SEARCH_LIMIT).then(
      (found) => {
        if (ticket === searches) store.setMatches(found);
      },
      () => {
        if (ticket === searches) store.setMatches([]);
      },
    );
  }, MEANING_SEARCH_DELAY_MS);
}

export function setTagFilter(value: string | null): void {
  store.setTag(value);
}

/** Pins or unpins a memo (a failure is ignored), then reloads the list. */
export async function togglePin(memo: Memo): Promise<void> {
  try {
    await pinMemo(memo.filename, !memo.pinned);
  } catch {
    // the reload shows the state the gateway has
  }
  await reloadMemos();
}
