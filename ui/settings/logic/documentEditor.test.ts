import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createDocumentEditor, type DocumentDeps } from "./documentEditor";

/** An editor over a stored document the test can change "elsewhere". */
function setup(initial: string, overrides: Partial<DocumentDeps> = {}) {
  const gateway = { stored: initial };
  const deps = {
    fetch: vi.fn(async () => gateway.stored),
    save: vi.fn(async (content: string) => {
      gateway.stored = content;
    }),
    confirmOverwrite: vi.fn(async () => true),
    describe: (failure: unknown) => (failure instanceof Error ? failure.message : String(failure)),
    savedMs: 10,
    ...overrides,
  };
  const editor = createRoot(() => createDocumentEditor(deps));
  return { editor, deps, gateway };
}

describe("a profile document in its editor", () => {
  it("opens without leading blank lines and has nothing to save until typed in", async () => {
    const { editor, deps } = setup("\n\n  # Soul\nkind");
    await editor.load();
    expect(editor.text()).toBe("# Soul\nkind");
    expect(editor.dirty()).toBe(false);
    expect(await editor.save()).toBe(false);
    expect(deps.save).not.toHaveBeenCalled();
  });

  it("saves the whole text as typed and takes it as the new baseline", async () => {
    const { editor, gateway } = setup("old");
    await editor.load();
    editor.edit("new text\n");
    expect(editor.dirty()).toBe(true);
    expect(await editor.save()).toBe(true);
    expect(gateway.stored).toBe("new text\n");
    expect([editor.dirty(), editor.status()]).toEqual([false, "saved"]);
    await new Promise((done) => setTimeout(done, 20));
    expect(editor.status()).toBe("idle");
  });

  it("stays read-only with the reason when loading fails, so the stored document is never overwritten", async () => {
    const { editor, deps } = setup("kept", { fetch: vi.fn(async () => Promise.reject(new Error("HTTP 500"))) });
    await editor.load();
    expect([editor.loaded(), editor.status(), editor.error()]).toEqual([false, "error", "HTTP 500"]);
    editor.edit("typed into a failed editor");
    expect(editor.text()).toBe("");
    expect(await editor.save()).toBe(false);
    expect(deps.save).not.toHaveBeenCalled();
  });

  it.each([
    ["the user agrees: the document is replaced", true, "mine", false],
    ["the user declines: nothing is written and the text stays unsaved", false, "theirs", true],
  ])("asks before overwriting a document changed elsewhere — %s", async (_name, consent, stored, stillDirty) => {
    const { editor, deps, gateway } = setup("original", { confirmOverwrite: vi.fn(async () => consent) });
    await editor.load();
    editor.edit("mine");
    gateway.stored = "theirs";
    await editor.save();
    expect(deps.confirmOverwrite).toHaveBeenCalledTimes(1);
    expect(gateway.stored).toBe(stored);
    expect([editor.text(), editor.dirty()]).toEqual(["mine", stillDirty]);
  });

  it("does not ask when the stored text is unchanged since loading, also after an earlier save", async () => {
    const { editor, deps } = setup("  padded");
    await editor.load();
    editor.edit("first");
    await editor.save();
    editor.edit("second");
    await editor.save();
    expect(deps.confirmOverwrite).not.toHaveBeenCalled();
    expect(deps.save).toHaveBeenLastCalledWith("second");
  });

  it("keeps the typed text and shows the reason when saving fails", async () => {
    const { editor } = setup("a", { save: vi.fn(async () => Promise.reject(new Error("disk full"))) });
    await editor.load();
    editor.edit("b");
    expect(await editor.save()).toBe(false);
    expect([editor.text(), editor.dirty(), editor.status(), editor.error()]).toEqual(["b", true, "error", "disk full"]);
    expect(editor.canSave()).toBe(true);
  });

  it("does not save twice while a save runs", async () => {
    let release!: () => void;
    const { editor, deps } = setup("a", { save: vi.fn(() => new Promise<void>((done) => (release = done))) });
    await editor.load();
    editor.edit("b");
    const first = editor.save();
    await vi.waitFor(() => expect(deps.save).toHaveBeenCalled());
    expect(await editor.save()).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(deps.save).toHaveBeenCalledTimes(1);
  });

  it("ignores a load answer that a newer load has replaced", async () => {
    const answers = [new Promise<string>((done) => setTimeout(() => done("slow"), 20)), Promise.resolve("fresh")];
    const { editor } = setup("", { fetch: vi.fn(() => answers.shift()!) });
    const first = editor.load();
    await editor.load();
    await first;
    expect(editor.text()).toBe("fresh");
  });

  it("unsaved text of an editor that goes away without asking comes back on the next load, still unsaved", async () => {
    const kept = new Map<string, string>();
    const drafts = {
      take: () => {
        const text = kept.get("soul") ?? null;
        kept.delete("soul");
        return text;
      },
      keep: (text: string) => void kept.set("soul", text),
    };
    const first = setup("stored", { drafts });
    await first.editor.load();
    first.editor.edit("half-typed");
    first.editor.dispose();
    const second = setup("stored", { drafts });
    await second.editor.load();
    expect([second.editor.text(), second.editor.dirty()]).toEqual(["half-typed", true]);
    // Discarded or saved text leaves nothing behind.
    second.editor.discard();
    second.editor.dispose();
    expect(kept.size).toBe(0);
  });
});
