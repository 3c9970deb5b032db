import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeFetch, reply } from "../../core/api/fakeFetch";
import { findRelatedMemos, listMemos } from "../../core/api/memos";

afterEach(() => vi.unstubAllGlobals());

describe("memo operations", () => {
  it("lists memos with every member typed, dropping entries without a file name", async () => {
    fakeFetch(reply(200, { memos: [{ filename: "a.md", title: null, tags: ["x", 3], pinned: "yes" }, { title: "no name" }, "junk"] }));
    expect(await listMemos()).toEqual([{ filename: "a.md", title: "", preview: "", mtime: "", pinned: false, tags: ["x"] }]);
  });

  it("asks the meaning search skill and keeps the matches' files", async () => {
    const { calls } = fakeFetch(reply(200, { ok: true, data: { matches: [{ file: "/m/a b.md", score: 0.9 }, { score: 1 }] } }));
    expect(await findRelatedMemos("plan", 8)).toEqual([{ file: "/m/a b.md" }]);
    expect(calls[0]!.url).toMatch(/\/api\/skill\/memo-vector-search$/);
    expect(JSON.parse(String(calls[0]!.init.body))).toEqual({ args: { query: "plan", limit: 8 } });
  });

  it("fails when the skill says it failed", async () => {
    fakeFetch(reply(200, { ok: false, error: "index missing" }));
    await expect(findRelatedMemos("plan")).rejects.toThrow("index missing");
  });
});
