// History search and the tag filter of the Chats sidebar.

import { createSignal } from "solid-js";
import { searchHistory, type SearchHit } from "../../core/api";
import { SEARCH_DEBOUNCE_MS } from "../logic/timing";
import { normalizeTagFilter } from "../logic/threadList";
import { openDrawer } from "./windowOps";

const [searchText, setSearchTextValue] = createSignal("");
const [searchHits, setSearchHits] = createSignal<readonly SearchHit[]>([]);
const [tagFilter, setTagFilterValue] = createSignal<string | null>(null);

export { searchText, searchHits, tagFilter };

let searchTimer: ReturnType<typeof setTimeout> | undefined;
// Each search run takes a number; only the latest run's answer is kept, so a
// slow answer never replaces the hits of a newer text.
let searchRun = 0;

async function runSearch(): Promise<void> {
  const run = ++searchRun;
  const text = searchText();
  if (text.trim() === "") {
    setSearchHits([]);
    return;
  }
  let hits: SearchHit[] = [];
  try {
    hits = await searchHistory(text);
  } catch {
    hits = [];
  }
  if (run === searchRun) setSearchHits(hits);
}

function setSearchText(text: string): void {
  setSearchTextValue(text);
  clearTimeout(searchTimer);
  searchTimer = setTimeout(() => void runSearch(), SEARCH_DEBOUNCE_MS);
}

/** The user typed into the search field: a non-blank text also drops the tag filter. */
export function typeSearchText(text: string): void {
  setSearchText(text);
  if (text.trim() !== "") setTagFilterValue(null);
}

/** Empties the search text and its hits (the field's clear button). */
export function clearSearchText(): void {
  searchRun += 1;
  setSearchText("");
  setSearchHits([]);
}

/** Empties the search text, its hits and the tag filter (new thread, palette hand-over, …). */
export function clearSearch(): void {
  clearSearchText();
  setTagFilterValue(null);
}

export function clearTagFilter(): void {
  setTagFilterValue(null);
}

/** Shows only the threads carrying `tag`; opens the phone drawer so the filtered list is visible. */
export function applyTagFilter(tag: string): void {
  const filter = normalizeTagFilter(tag);
  if (filter === null) return;
  clearSearchText();
  setTagFilterValue(filter);
  openDrawer();
}

// The search field registers itself while mounted; a focus request made while
// it is not mounted (Cmd+F from another tab) is kept briefly for it.
const FOCUS_REQUEST_MS = 1_000;
let searchInput: HTMLInputElement | null = null;
let focusRequestedAt = -Infinity;

export function registerSearchInput(input: HTMLInputElement): () => void {
  searchInput = input;
  if (Date.now() - focusRequestedAt <= FOCUS_REQUEST_MS) {
    focusRequestedAt = -Infinity;
    queueMicrotask(() => input.focus());
  }
  return () => {
    if (searchInput === input) searchInput = null;
  };
}

export function focusSearch(): void {
  if (searchInput && searchInput.isConnected) {
    searchInput.focus();
    return;
  }
  focusRequestedAt = Date.now();
}
