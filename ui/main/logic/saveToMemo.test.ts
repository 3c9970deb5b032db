import { describe, expect, it, vi } from "vitest";
import { copyTextWithFallback, saveAnswerToMemo, type CopyDeps, type SaveToMemoDeps } from "./saveToMemo";

function deps(over: Partial<SaveToMemoDeps> = {}): SaveToMemoDeps {
  return {
    listMemoNames: vi.fn(async () => ["Plan AB.md"]),
    loadedMemoNames: () => [],
    saveMemo: vi.fn(async (name: string) => name),
    reloadMemos: vi.fn(async () => {}),
    finalizeMemo: vi.fn(async () => true),
    newMemoName: "New memo",
    ...over,
  };
}

describe("saving an answer to a memo", () => {
  it("stores the trimmed answer under a free name, then lets the gateway finish it", async () => {
    const d = deps();
    expect(await saveAnswerToMemo("\n# Plan: A/B\nsteps\n", d)).toEqual({ kind: "saved", filename: "Plan AB 2.md" });
    expect(d.saveMemo).toHaveBeenCalledWith("Plan AB 2.md", "# Plan: A/B\nsteps");
    await vi.waitFor(() => expect(d.reloadMemos).toHaveBeenCalledTimes(2));
    expect(d.finalizeMemo).toHaveBeenCalledWith("Plan AB 2.md");
  });

  it("uses the already loaded list when the fresh read fails", async () => {
    const d = deps({ listMemoNames: async () => Promise.reject(new Error("HTTP 500")), loadedMemoNames: () => ["x.md"] });
    expect(await saveAnswerToMemo("x", d)).toEqual({ kind: "saved", filename: "x 2.md" });
  });

  it("keeps the stored name the gateway answers with", async () => {
    expect(await saveAnswerToMemo("note", deps({ saveMemo: async () => "note-1.md" }))).toEqual({ kind: "saved", filename: "note-1.md" });
  });

  it.each([
    ["blank answer", "  ", {}, { kind: "empty" }],
    ["failing save", "text", { saveMemo: async () => Promise.reject(new Error("save failed")) }, { kind: "failed" }],
  ])("%s", async (_n, text, over, expected) => {
    expect(await saveAnswerToMemo(text, deps(over))).toEqual(expected);
  });

  it("does not reload again when finishing the memo does nothing", async () => {
    const d = deps({ finalizeMemo: vi.fn(async () => false) });
    await saveAnswerToMemo("x", d);
    await vi.waitFor(() => expect(d.finalizeMemo).toHaveBeenCalled());
    await Promise.resolve();
    expect(d.reloadMemos).toHaveBeenCalledTimes(1);
  });
});

describe("copying text", () => {
  const ok = async () => {};
  const fail = async () => Promise.reject(new Error("denied"));
  it.each<[string, CopyDeps, boolean, number]>([
    ["page clipboard works", { pageClipboard: vi.fn(ok), shellCopy: vi.fn(ok) }, true, 0],
    ["shell as fallback", { pageClipboard: vi.fn(fail), shellCopy: vi.fn(ok) }, true, 1],
    ["both fail", { pageClipboard: vi.fn(fail), shellCopy: vi.fn(fail) }, false, 1],
    ["no clipboard at all", {}, false, 0],
  ])("%s", async (_n, d, copied, shellCalls) => {
    expect(await copyTextWithFallback("t", d)).toBe(copied);
    if (d.shellCopy) expect(d.shellCopy).toHaveBeenCalledTimes(shellCalls);
  });
});
