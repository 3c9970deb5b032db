// The last lists the gateway sent, kept on the device so that a page opened
// while the computer cannot be reached shows what was known (marked with its
// time) instead of empty lists. Only list answers are kept, never the access
// key; the copies belong to the key they were read with and are dropped when
// the key changes. The whole store stays under a fixed size.
import { createRoot, createSignal } from "solid-js";
import type { KeyValueStorage } from "./setting";

export const LAST_KNOWN_STORAGE_KEY = "korvel-last-known";

/** The list answers worth keeping, by path (no query). */
const LIST_PATHS = new Set(["/api/threads", "/api/agent-tasks", "/api/todos", "/api/memos", "/api/projects"]);

/** Largest kept answer and largest store, in characters. */
export const ENTRY_LIMIT = 256 * 1024;
export const STORE_LIMIT = 1024 * 1024;

interface Entry {
  at: number;
  body: string;
}

interface Stored {
  key: string;
  lists: Record<string, Entry>;
}

/** A short fingerprint of the access key: enough to tell keys apart, useless as a key. */
export function keyFingerprint(token: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < token.length; i++) {
    hash ^= token.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(36);
}

/** The kept path of a GET address, or null when it is not a list that is kept. */
export function listPathOf(url: string, init?: RequestInit): string | null {
  if ((init?.method ?? "GET").toUpperCase() !== "GET") return null;
  let path: string;
  try {
    path = new URL(url, "http://page.invalid").pathname;
  } catch {
    return null;
  }
  return LIST_PATHS.has(path) ? path : null;
}

export interface LastKnownStore {
  /** Keeps a successful list answer's text. */
  remember(path: string, body: string, at?: number): void;
  /** The kept answer for `path`, or null. */
  recall(path: string): Entry | null;
  /** Marks `path` as shown from its kept copy (`at`), or as fresh again (null); reactive. */
  mark(path: string, at: number | null): void;
  /** The oldest time among the lists shown from kept copies, or null when all are fresh; reactive. */
  shownSince(): number | null;
}

export function createLastKnownStore(storage: KeyValueStorage | null, token: string): LastKnownStore {
  const key = keyFingerprint(token);
  const [shown, setShown] = createRoot(() => createSignal<Record<string, number>>({}));

  function read(): Stored {
    try {
      const parsed = JSON.parse(storage?.getItem(LAST_KNOWN_STORAGE_KEY) ?? "null") as Stored | null;
      if (parsed && parsed.key === key && typeof parsed.lists === "object" && parsed.lists !== null) return parsed;
    } catch {
      // an unreadable store is started afresh
    }
    return { key, lists: {} };
  }

  function write(stored: Stored): void {
    try {
      storage?.setItem(LAST_KNOWN_STORAGE_KEY, JSON.stringify(stored));
    } catch {
      // storage full or refused: the lists are simply not kept
    }
  }

  // Copies read with another key (or none) are not this key's to show.
  try {
    const raw = storage?.getItem(LAST_KNOWN_STORAGE_KEY);
    if (raw && (JSON.parse(raw) as Partial<Stored> | null)?.key !== key) storage?.removeItem(LAST_KNOWN_STORAGE_KEY);
  } catch {
    try {
      storage?.removeItem(LAST_KNOWN_STORAGE_KEY);
    } catch {
      // nothing that could be dropped
    }
  }

  return {
    remember(path, body, at = Date.now()) {
      const stored = read();
      delete stored.lists[path];
      if (body.length <= ENTRY_LIMIT) stored.lists[path] = { at, body };
      // Over the limit the oldest copies go first.
      const bySize = () => Object.values(stored.lists).reduce((sum, entry) => sum + entry.body.length, 0);
      while (bySize() > STORE_LIMIT) {
        const oldest = Object.entries(stored.lists).sort(([, a], [, b]) => a.at - b.at)[0];
        delete stored.lists[oldest[0]];
      }
      write(stored);
    },
    recall(path) {
      const entry = read().lists[path];
      return entry && typeof entry.body === "string" && typeof entry.at === "number" ? entry : null;
    },
    mark(path, at) {
      const current = shown();
      if (at === null ? !(path in current) : current[path] === at) return;
      const next = { ...current };
      if (at === null) delete next[path];
      else next[path] = at;
      setShown(next);
    },
    shownSince() {
      const times = Object.values(shown());
      return times.length > 0 ? Math.min(...times) : null;
    },
  };
}

/**
 * Fetch for one request: a list answer that arrives is kept; when the
 * gateway cannot be reached, the kept copy answers instead and is marked as
 * shown. Anything else passes through untouched.
 */
export async function fetchWithLastKnown(
  store: LastKnownStore,
  url: string,
  init: RequestInit | undefined,
  fetchNow: () => Promise<Response>,
): Promise<Response> {
  const path = listPathOf(url, init);
  if (path === null) return fetchNow();
  let response: Response;
  try {
    response = await fetchNow();
  } catch (failure) {
    const kept = store.recall(path);
    if (!kept) throw failure;
    store.mark(path, kept.at);
    return new Response(kept.body, { status: 200, headers: { "content-type": "application/json" } });
  }
  if (response.ok) {
    store.mark(path, null);
    try {
      store.remember(path, await response.clone().text());
    } catch {
      // an answer that cannot be read twice is not kept
    }
  }
  return response;
}
