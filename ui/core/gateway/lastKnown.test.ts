import { describe, expect, it } from "vitest";
import { ENTRY_LIMIT, LAST_KNOWN_STORAGE_KEY, STORE_LIMIT, createLastKnownStore, fetchWithLastKnown } from "./lastKnown";

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
}

const BASE = "http://127.0.0.1:8766";
const answer = (body: unknown, status = 200) => async () => new Response(JSON.stringify(body), { status });
const unreachable = async (): Promise<Response> => {
  throw new TypeError("Failed to fetch");
};

describe("last known lists", () => {
  it("keeps list answers, shows them marked while unreachable, and clears the mark once fresh", async () => {
    const storage = memoryStorage();
    const store = createLastKnownStore(storage, "key-1");
    const threads = { ok: true, threads: [{ id: "a", title: "Trip" }] };
    await fetchWithLastKnown(store, `${BASE}/api/threads`, undefined, answer(threads));
    expect(store.shownSince()).toBeNull();

    const offline = await fetchWithLastKnown(store, `${BASE}/api/threads`, { method: "GET" }, unreachable);
    expect(await offline.json()).toEqual(threads);
    expect(store.shownSince()).toEqual(expect.any(Number));

    // A page loaded later with the same key still has them.
    const later = createLastKnownStore(storage, "key-1");
    expect(later.recall("/api/threads")?.body).toBe(JSON.stringify(threads));

    await fetchWithLastKnown(store, `${BASE}/api/threads`, undefined, answer({ ok: true, threads: [] }));
    expect(store.shownSince()).toBeNull();
  });

  it.each([
    ["a list never read", `${BASE}/api/todos`, undefined, false],
    ["a single item", `${BASE}/api/threads/a/messages`, undefined, true],
    ["a change", `${BASE}/api/threads`, { method: "POST" }, true],
  ])("lets the failure through for %s", async (_name, url, init, answeredBefore) => {
    const store = createLastKnownStore(memoryStorage(), "key-1");
    if (answeredBefore) await fetchWithLastKnown(store, url, init, answer({ ok: true }));
    await expect(fetchWithLastKnown(store, url, init, unreachable)).rejects.toThrow("Failed to fetch");
    expect(store.shownSince()).toBeNull();
  });

  it("keeps no refused or failed answer and drops every copy when the access key changes", async () => {
    const storage = memoryStorage();
    const store = createLastKnownStore(storage, "key-1");
    await fetchWithLastKnown(store, `${BASE}/api/memos`, undefined, answer({ error: "unauthorized" }, 401));
    expect(store.recall("/api/memos")).toBeNull();
    await fetchWithLastKnown(store, `${BASE}/api/memos`, undefined, answer({ memos: [] }));
    expect(storage.items.get(LAST_KNOWN_STORAGE_KEY)).not.toContain("key-1");

    const other = createLastKnownStore(storage, "key-2");
    expect(other.recall("/api/memos")).toBeNull();
    expect(storage.items.has(LAST_KNOWN_STORAGE_KEY)).toBe(false);
  });

  it("stays under its size: an oversized answer is not kept and the oldest copies go first", () => {
    const storage = memoryStorage();
    const store = createLastKnownStore(storage, "k");
    const big = "x".repeat(ENTRY_LIMIT);
    const paths = ["/api/threads", "/api/todos", "/api/memos", "/api/projects", "/api/agent-tasks"];
    paths.forEach((path, i) => store.remember(path, big, 1_000 + i));
    expect(storage.items.get(LAST_KNOWN_STORAGE_KEY)!.length).toBeLessThan(STORE_LIMIT + 1_000);
    expect(store.recall("/api/threads")).toBeNull();
    expect(store.recall("/api/agent-tasks")?.at).toBe(1_004);

    store.remember("/api/agent-tasks", big + "x", 2_000);
    expect(store.recall("/api/agent-tasks")).toBeNull();
  });
});
