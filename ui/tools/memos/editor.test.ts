import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDraftStore, NEW_MEMO, type DraftStorage } from "./drafts";
import { AUTOSAVE_DELAY_MS, createMemoEditor, type EditorDeps } from "./editor";

function memoryStorage(): DraftStorage {
  const data = new Map<string, string>();
  return { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v), removeItem: (k) => void data.delete(k) };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((ok) => (resolve = ok));
  return { promise, resolve };
}

function fakeDeps(files: Record<string, string> = {}) {
  const storage = memoryStorage();
  const saves: { filename: string; content: string }[] = [];
  let gate: Promise<void> | null = null;
  const deps = {
    fetchMemo: vi.fn(async (name: string) => {
      if (!(name in files)) throw new Error("HTTP 404");
      return files[name]!;
    }),
    saveMemo: vi.fn(async (filename: string, content: string) => {
      saves.push({ filename, content });
      if (gate) await gate;
      return filename.endsWith(".md") ? filename : `${filename}.md`;
    }),
    deleteMemo: vi.fn(async () => {}),
    finalizeMemo: vi.fn(async () => ({ title: "T", tags: [] })),
    exportMemoPdf: vi.fn(async (filename: string) => ({ filename, path: `/tmp/${filename}.pdf` })),
    confirm: vi.fn(async () => true),
    copy: vi.fn(async () => true),
    openPath: vi.fn(),
    drafts: createDraftStore(() => storage),
    t: (key: string) => key,
    onChanged: vi.fn(),
    onDeleted: vi.fn(),
    onDiscuss: vi.fn(),
  } satisfies EditorDeps;
  return { deps, saves, hold: (p: Promise<void> | null) => (gate = p) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("a new memo", () => {
  it("is saved by the save key at once, shows unsaved text until then, and is still finalised when left", async () => {
    const { deps, saves } = fakeDeps({ "Notes.md": "kept\n" });
    const editor = createMemoEditor({ filename: "", isNew: true }, deps);
    await editor.load();
    expect(editor.unsaved()).toBe(false);
    editor.setBody("Seed order\nbasil");
    expect(editor.unsaved()).toBe(true);
    await editor.saveNow();
    expect(saves).toEqual([{ filename: "Seed order", content: "Seed order\nbasil" }]);
    expect([editor.filename(), editor.status(), editor.unsaved()]).toEqual(["Seed order.md", "saved", false]);
    await editor.leave();
    expect(deps.finalizeMemo).toHaveBeenCalledWith("Seed order.md");

    // A memo with nothing new: no request, and still the "Saved" answer.
    const named = createMemoEditor({ filename: "Notes.md", isNew: false }, deps);
    await named.load();
    await named.saveNow();
    expect(saves).toHaveLength(1);
    expect(named.status()).toBe("saved");
    named.setBody("kept more");
    expect(named.unsaved()).toBe(true);
  });

  it("is kept as a draft while typed, saved under a name from its first line when left, then finalised once", async () => {
    const { deps, saves } = fakeDeps();
    const editor = createMemoEditor({ filename: "", isNew: true }, deps);
    await editor.load();
    editor.setBody("# Plan: Q3/Q4 ... review\nsteps");
    await vi.advanceTimersByTimeAsync(5 * AUTOSAVE_DELAY_MS);
    expect(saves).toEqual([]);
    expect(deps.drafts.get(NEW_MEMO)?.body).toBe("# Plan: Q3/Q4 ... review\nsteps");

    // a reload: a fresh editor for the new memo finds the text
    const again = createMemoEditor({ filename: "", isNew: true }, deps);
    await again.load();
    expect(again.body()).toBe("# Plan: Q3/Q4 ... review\nsteps");
    expect(again.notice()).toBe("memos.draft_restored");

    await again.leave();
    expect(saves).toEqual([{ filename: "Plan Q3Q4 . review", content: "# Plan: Q3/Q4 ... review\nsteps" }]);
    expect(deps.finalizeMemo).toHaveBeenCalledExactlyOnceWith("Plan Q3Q4 . review.md");
    expect(deps.drafts.get(NEW_MEMO)).toBeNull();
  });

  it("being saved on leaving is not taken up by the next new memo", async () => {
    const { deps, hold } = fakeDeps();
    let finish!: () => void;
    hold(new Promise<void>((done) => (finish = done)));
    const first = createMemoEditor({ filename: "", isNew: true }, deps);
    first.setBody("only once");
    const leaving = first.leave();
    const next = createMemoEditor({ filename: "", isNew: true }, deps);
    await next.load();
    expect(next.body()).toBe("");
    finish();
    await leaving;
    expect(deps.saveMemo).toHaveBeenCalledOnce();
    expect(deps.drafts.get(NEW_MEMO)).toBeNull();
  });

  it("left empty is neither saved nor finalised", async () => {
    const { deps } = fakeDeps();
    const editor = createMemoEditor({ filename: "", isNew: true }, deps);
    await editor.load();
    editor.setBody("   \n ");
    await editor.leave();
    expect(deps.saveMemo).not.toHaveBeenCalled();
    expect(deps.finalizeMemo).not.toHaveBeenCalled();
  });

  it("whose save fails keeps its draft and is not finalised", async () => {
    const { deps } = fakeDeps();
    deps.saveMemo.mockRejectedValueOnce(new Error("disk full"));
    const editor = createMemoEditor({ filename: "", isNew: true }, deps);
    editor.setBody("keep me");
    await editor.leave();
    expect(editor.error()).toBe("disk full");
    expect(editor.status()).toBe("idle");
    expect(deps.finalizeMemo).not.toHaveBeenCalled();
    expect(deps.drafts.get(NEW_MEMO)?.body).toBe("keep me");
  });
});

describe("an existing memo", () => {
  const file = "---\ntitle: Old\n---\n\nBody\n\n#work #ideas\n";

  it("saves edits after a pause, keeping head and tag line, and edits typed during a slow save right after it", async () => {
    const { deps, saves, hold } = fakeDeps({ "a.md": file });
    const editor = createMemoEditor({ filename: "a.md", isNew: false }, deps);
    await editor.load();
    expect([editor.mode(), editor.title(), editor.tags()]).toEqual(["read", "Old", ["work", "ideas"]]);

    const slow = deferred<void>();
    hold(slow.promise);
    editor.setBody("Body 1");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(editor.status()).toBe("saving");
    editor.setBody("Body 12");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    void editor.blur(); // another request while the first is under way
    expect(saves).toHaveLength(1);
    hold(null);
    slow.resolve();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(saves.map((s) => s.content)).toEqual([
      "---\ntitle: Old\n---\n\nBody 1\n\n#work #ideas\n",
      "---\ntitle: Old\n---\n\nBody 12\n\n#work #ideas\n",
    ]);
    expect(editor.status()).toBe("saved");
    expect(deps.drafts.get("a.md")).toBeNull();
  });

  it("gets a three-line front matter from a title edit, keeping body, tag line and file name", async () => {
    const { deps, saves } = fakeDeps({ "b.md": "Body\n\n#work\n" });
    const editor = createMemoEditor({ filename: "b.md", isNew: false }, deps);
    await editor.load();
    expect(editor.title()).toBe("b");
    await editor.commitTitle('  Say "hi"  ');
    await editor.commitTitle("");
    await editor.commitTitle('Say "hi"');
    expect(saves).toEqual([{ filename: "b.md", content: '---\ntitle: "Say \\"hi\\""\n---\n\nBody\n\n#work\n' }]);
    expect(editor.title()).toBe('Say "hi"');
  });

  it("brings back unsaved text when the memo did not change since, and drops it when it did", async () => {
    const { deps } = fakeDeps({ "c.md": "Saved\n" });
    deps.drafts.put("c.md", "Saved and more", "Saved");
    const editor = createMemoEditor({ filename: "c.md", isNew: false }, deps);
    await editor.load();
    expect([editor.body(), editor.mode()]).toEqual(["Saved and more", "edit"]);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(deps.saveMemo).toHaveBeenCalledWith("c.md", "Saved and more\n");

    deps.drafts.put("c.md", "stale", "something else");
    const other = createMemoEditor({ filename: "c.md", isNew: false }, deps);
    await other.load();
    expect(other.body()).toBe("Saved");
    expect(deps.drafts.get("c.md")).toBeNull();
  });

  it("is not saved again once deleted", async () => {
    const { deps } = fakeDeps({ "d.md": "Body\n" });
    const editor = createMemoEditor({ filename: "d.md", isNew: false }, deps);
    await editor.load();
    editor.setBody("changed");
    await editor.remove();
    await editor.leave();
    await vi.advanceTimersByTimeAsync(5 * AUTOSAVE_DELAY_MS);
    expect(deps.deleteMemo).toHaveBeenCalledWith("d.md");
    expect(deps.saveMemo).not.toHaveBeenCalled();
    expect(deps.onDeleted).toHaveBeenCalledOnce();
  });

  it.each([
    ["a gateway without the endpoint", new Error("HTTP 404"), "memo.pdf_restart_required"],
    ["not_found", new Error("not_found"), "memo.pdf_restart_required"],
    ["another failure", new Error("pango missing"), "pango missing"],
    ["an empty failure", new Error(""), "memo.pdf_failed"],
  ])("reports a PDF failure from %s", async (_case, failure, shown) => {
    const { deps } = fakeDeps({ "e.md": "Body\n" });
    deps.exportMemoPdf.mockRejectedValueOnce(failure);
    const editor = createMemoEditor({ filename: "e.md", isNew: false }, deps);
    await editor.load();
    await editor.makePdf();
    expect(editor.error()).toBe(shown);
    expect(deps.openPath).not.toHaveBeenCalled();
  });

  it("makes the PDF from the saved memo and shows and opens its path; a blank memo asks for text", async () => {
    const { deps } = fakeDeps({ "f.md": "Body\n", "g.md": "" });
    const editor = createMemoEditor({ filename: "f.md", isNew: false }, deps);
    await editor.load();
    editor.setBody("Body 2");
    await editor.makePdf();
    expect(deps.saveMemo).toHaveBeenCalledWith("f.md", "Body 2\n");
    expect(deps.exportMemoPdf).toHaveBeenCalledWith("f.md", "f", "Body 2");
    expect(editor.pdfPath()).toBe("/tmp/f.md.pdf");
    expect(deps.openPath).toHaveBeenCalledWith("/tmp/f.md.pdf");

    const blank = createMemoEditor({ filename: "g.md", isNew: false }, deps);
    await blank.load();
    await blank.makePdf();
    expect(blank.error()).toBe("memo.body_required");
  });
});
