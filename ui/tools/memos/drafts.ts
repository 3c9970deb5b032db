// Text typed into a memo that the gateway does not have yet, kept in local
// storage from the first keystroke until it is saved, so that closing the
// window or reloading the page loses nothing. A new memo is kept under its own
// key until its first save gives it a file name; a memo that has one is kept
// under its file name, with the saved text the draft started from.

export const DRAFTS_STORAGE_KEY = "korvel-memo-drafts-v1";
/** The key of the new memo that has no file name yet. */
export const NEW_MEMO = "";

export interface Draft {
  body: string;
  /** The saved body the typing started from ("" for a new memo). */
  base: string;
  /** When it was last written (milliseconds). */
  at: number;
}

export interface DraftStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function pageStorage(): DraftStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function isDraft(value: unknown): value is Draft {
  const d = value as Draft;
  return typeof d === "object" && d !== null && typeof d.body === "string" && typeof d.base === "string";
}

export interface DraftStore {
  /** The draft kept under the key; none while this page holds it (see `hold`). */
  get(key: string): Draft | null;
  /**
   * Marks a draft as being saved by this page until the returned release is
   * called: it stays stored (a reload still finds it) but is not handed out
   * again meanwhile, so a second editor does not take up the same text.
   */
  hold(key: string): () => void;
  /** Keeps the text; a blank text removes the draft. */
  put(key: string, body: string, base: string): void;
  remove(key: string): void;
}

export function createDraftStore(storage: () => DraftStorage | null = pageStorage, now: () => number = Date.now): DraftStore {
  const held = new Map<string, number>();
  function read(): Record<string, Draft> {
    try {
      const parsed: unknown = JSON.parse(storage()?.getItem(DRAFTS_STORAGE_KEY) ?? "{}");
      if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return {};
      return Object.fromEntries(Object.entries(parsed).filter(([, d]) => isDraft(d))) as Record<string, Draft>;
    } catch {
      return {};
    }
  }
  function write(all: Record<string, Draft>): void {
    try {
      const store = storage();
      if (!store) return;
      if (Object.keys(all).length === 0) store.removeItem(DRAFTS_STORAGE_KEY);
      else store.setItem(DRAFTS_STORAGE_KEY, JSON.stringify(all));
    } catch {
      // storage full or blocked: the text stays in the editor
    }
  }
  return {
    get(key) {
      if (held.has(key)) return null;
      const all = read();
      return Object.hasOwn(all, key) ? all[key]! : null;
    },
    hold(key) {
      held.set(key, (held.get(key) ?? 0) + 1);
      let released = false;
      return () => {
        if (released) return;
        released = true;
        const count = (held.get(key) ?? 1) - 1;
        if (count <= 0) held.delete(key);
        else held.set(key, count);
      };
    },
    put(key, body, base) {
      const all = read();
      if (body.trim() === "") {
        if (!Object.hasOwn(all, key)) return;
        delete all[key];
      } else {
        all[key] = { body, base, at: now() };
      }
      write(all);
    },
    remove(key) {
      const all = read();
      if (!Object.hasOwn(all, key)) return;
      delete all[key];
      write(all);
    },
  };
}

export const drafts = createDraftStore();
