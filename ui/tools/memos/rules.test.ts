import { describe, expect, it } from "vitest";
import type { Memo } from "../../core/api/types";
import { createDraftStore, DRAFTS_STORAGE_KEY, NEW_MEMO, type DraftStorage } from "./drafts";
import { filterMemos, listTitle, relatedMemos, wantsMeaningSearch } from "./filter";
import { createSaveQueue } from "./saveQueue";

const memo = (filename: string, extra: Partial<Memo> = {}): Memo => ({
  filename, title: "", preview: "", mtime: "", pinned: false, tags: [], ...extra,
});

const memos = [
  memo("Plan Q3.md", { preview: "Budget for the quarter", tags: ["work"] }),
  memo("Groceries.md", { title: "Shopping", preview: "milk, eggs", tags: ["home"] }),
  memo("Trip.md", { preview: "Kyoto in spring", tags: ["home", "travel"] }),
];
const names = (list: Memo[]) => list.map((m) => m.filename);

describe("memo list filter", () => {
  it.each([
    ["", null, ["Plan Q3.md", "Groceries.md", "Trip.md"]],
    ["  ", null, ["Plan Q3.md", "Groceries.md", "Trip.md"]],
    ["plan", null, ["Plan Q3.md"]],
    [" KYOTO ", null, ["Trip.md"]],
    ["trav", null, ["Trip.md"]],
    ["shopping", null, ["Groceries.md"]],
    ["", "home", ["Groceries.md", "Trip.md"]],
    ["milk", "home", ["Groceries.md"]],
    ["budget", "home", []],
    ["", "Home", []],
    // the fields are searched one by one, never across a boundary
    ["md budget", null, []],
  ])("search %j with tag %j", (search, tag, expected) => {
    expect(names(filterMemos(memos, search, tag))).toEqual(expected);
  });

  it("titles an entry with its title, else its file name", () => {
    expect(listTitle(memos[1]!)).toBe("Shopping");
    expect(listTitle(memo("notes.MD", { title: "  " }))).toBe("notes");
  });

  it("asks the search by meaning only from two characters", () => {
    expect([wantsMeaningSearch("a"), wantsMeaningSearch(" a "), wantsMeaningSearch("ab"), wantsMeaningSearch("日本")]).toEqual([false, false, true, true]);
  });

  it("lists related memos that are known, not shown, carry the tag, once", () => {
    const matches = [
      { file: "/Users/me/memos/Trip.md" },
      { file: "/Users/me/memos/Plan Q3.md" }, // already in the list
      { file: "C:\\memos\\Groceries.md" },
      { file: "/Users/me/memos/Trip.md" }, // twice
      { file: "/Users/me/memos/gone.md" }, // no such memo
      { path: "x" },
    ];
    expect(names(relatedMemos(matches, memos, [memos[0]!], null))).toEqual(["Trip.md", "Groceries.md"]);
    expect(names(relatedMemos(matches, memos, [], "travel"))).toEqual(["Trip.md"]);
  });
});

function memoryStorage(): DraftStorage & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}

describe("draft store", () => {
  it("keeps texts by memo across store instances and forgets blank ones", () => {
    const storage = memoryStorage();
    const first = createDraftStore(() => storage, () => 5);
    first.put(NEW_MEMO, "typed before a reload", "");
    first.put("Plan.md", "edited", "original");
    const second = createDraftStore(() => storage);
    expect(second.get(NEW_MEMO)).toEqual({ body: "typed before a reload", base: "", at: 5 });
    expect(second.get("Plan.md")?.base).toBe("original");
    second.put(NEW_MEMO, "   ", "");
    second.remove("Plan.md");
    expect(second.get(NEW_MEMO)).toBeNull();
    expect(storage.data.has(DRAFTS_STORAGE_KEY)).toBe(false);
  });

  it("survives unreadable, foreign or missing storage", () => {
    const storage = memoryStorage();
    storage.data.set(DRAFTS_STORAGE_KEY, "{not json");
    const store = createDraftStore(() => storage);
    expect(store.get(NEW_MEMO)).toBeNull();
    storage.data.set(DRAFTS_STORAGE_KEY, JSON.stringify({ a: { body: 1 }, toString: { body: "x", base: "" } }));
    expect(store.get("a")).toBeNull();
    expect(store.get("constructor")).toBeNull();
    const full: DraftStorage = { getItem: () => null, setItem: () => { throw new Error("full"); }, removeItem: () => {} };
    expect(() => createDraftStore(() => full).put("x", "y", "")).not.toThrow();
    expect(createDraftStore(() => null).get("x")).toBeNull();
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => { resolve = ok; reject = fail; });
  return { promise, resolve, reject };
}

describe("save queue", () => {
  it("runs one save at a time and one follow-up for every request made meanwhile, with the latest text", async () => {
    let text = "a";
    const sent: string[] = [];
    const pending: ReturnType<typeof deferred<void>>[] = [];
    const queue = createSaveQueue(async () => {
      sent.push(text);
      const wait = deferred<void>();
      pending.push(wait);
      await wait.promise;
      return sent.length;
    });
    const first = queue.request();
    await Promise.resolve();
    text = "ab";
    const second = queue.request();
    text = "abc";
    const third = queue.request();
    expect(queue.busy()).toBe(true);
    expect(sent).toEqual(["a"]);
    pending[0]!.resolve();
    expect(await first).toBe(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toEqual(["a", "abc"]);
    pending[1]!.resolve();
    expect([await second, await third]).toEqual([2, 2]);
    expect(queue.busy()).toBe(false);
  });

  it("still runs the follow-up when the running save fails", async () => {
    const wait = deferred<string>();
    let calls = 0;
    const queue = createSaveQueue(() => (++calls === 1 ? wait.promise : Promise.resolve("second")));
    const first = queue.request();
    const second = queue.request();
    wait.reject(new Error("offline"));
    await expect(first).rejects.toThrow("offline");
    expect(await second).toBe("second");
  });
});
