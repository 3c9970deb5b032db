import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadMarkdownRenderer } from "../../core/render";
import * as facade from "../../main/frame/facade";
import { createDraftStore, type DraftStorage } from "./drafts";
import type { EditorDeps } from "./editor";
import { MemoEditorView } from "./MemoEditorView";
import { newMemoInWriting } from "./state";

vi.mock("../../main/frame/facade", () => ({
  clearDetail: vi.fn(),
  confirmDialog: vi.fn(async () => true),
  openAgentTask: vi.fn(),
  openDrawer: vi.fn(),
  openFilePath: vi.fn(),
  openThreadLink: vi.fn(),
  setTabDirect: vi.fn(),
  startNewConversation: vi.fn(),
  switchMemoMode: vi.fn(),
  newMemo: vi.fn(),
  detail: () => ({ kind: "none" }),
}));

function deps(files: Record<string, string>): EditorDeps & { saved: string[] } {
  const data = new Map<string, string>();
  const storage: DraftStorage = { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v), removeItem: (k) => void data.delete(k) };
  const saved: string[] = [];
  return {
    saved,
    fetchMemo: async (name) => files[name] ?? "",
    saveMemo: async (name, content) => {
      saved.push(content);
      return name;
    },
    deleteMemo: async () => {},
    finalizeMemo: async () => null,
    exportMemoPdf: async () => ({ filename: "", path: "" }),
    confirm: async () => true,
    copy: vi.fn(async () => true),
    openPath: vi.fn(),
    drafts: createDraftStore(() => storage),
    t: (key) => key,
    onChanged: vi.fn(),
    onDeleted: vi.fn(),
    onDiscuss: vi.fn(),
  };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("the memo editor view", () => {
  it("reads a memo rendered, takes link clicks as links and any other click as editing", async () => {
    await loadMarkdownRenderer();
    const d = deps({ "a.md": "Some **bold** and `/Users/me/report.pdf`\n\n#work\n" });
    const { container } = render(() => <MemoEditorView filename="a.md" isNew={false} deps={d} />);
    await settle();
    const read = container.querySelector(".memo-read")!;
    expect(read.querySelector("strong")?.textContent).toBe("bold");
    expect([...container.querySelectorAll(".memo-tag")].map((b) => b.textContent)).toEqual(["#work"]);
    fireEvent.click(read.querySelector("a[data-file]")!);
    expect(facade.openFilePath).toHaveBeenCalledWith("/Users/me/report.pdf");
    expect(container.querySelector(".memo-body-input")).toBeNull();
    fireEvent.click(read.querySelector("strong")!);
    expect(container.querySelector<HTMLTextAreaElement>(".memo-body-input")?.value).toBe("Some **bold** and `/Users/me/report.pdf`");
  });

  it("edits the title in place: Escape cancels, Enter writes it to the front matter", async () => {
    const d = deps({ "b.md": "Body\n" });
    const { container } = render(() => <MemoEditorView filename="b.md" isNew={false} deps={d} />);
    await settle();
    const open = () => fireEvent.click(container.querySelector(".memo-title")!);
    open();
    let input = container.querySelector<HTMLInputElement>(".memo-title-input")!;
    expect(input.value).toBe("b");
    input.value = "ignored";
    fireEvent.keyDown(input, { key: "Escape" });
    expect(container.querySelector(".memo-title")?.textContent).toBe("b");
    open();
    input = container.querySelector<HTMLInputElement>(".memo-title-input")!;
    input.value = "New title";
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect(d.saved).toEqual(['---\ntitle: "New title"\n---\n\nBody\n']);
    expect(container.querySelector(".memo-title")?.textContent).toBe("New title");
  });

  it("offers copy only with text and no menu before a new memo is saved", async () => {
    const d = deps({});
    const { container } = render(() => <MemoEditorView filename="" isNew={true} deps={d} />);
    await settle();
    const copy = container.querySelector<HTMLButtonElement>(".memo-copy-btn")!;
    expect(copy.disabled).toBe(true);
    expect(container.querySelector(".memo-menu-btn")).toBeNull();
    expect(container.querySelector(".memo-heading")?.textContent).toBe("New memo");
    const area = container.querySelector<HTMLTextAreaElement>(".memo-body-input")!;
    fireEvent.input(area, { target: { value: "  hello  " } });
    expect(copy.disabled).toBe(false);
    fireEvent.click(copy);
    await settle();
    expect(d.copy).toHaveBeenCalledWith("hello");
    expect(copy.getAttribute("title")).toBe("Copied");
    expect(d.saved).toEqual([]);
  });

  it("a new memo stands in the list by its name while it is written, until its save names it or it closes", async () => {
    const d = deps({});
    const shown = render(() => <MemoEditorView filename="" isNew={true} deps={d} />);
    await settle();
    expect(newMemoInWriting()).toBe("");
    const area = shown.container.querySelector<HTMLTextAreaElement>(".memo-body-input")!;
    fireEvent.input(area, { target: { value: "# Groceries\nmilk" } });
    expect(newMemoInWriting()).toBe("Groceries");
    fireEvent.keyDown(area, { key: "s", ctrlKey: true });
    await settle();
    expect(d.saved).toEqual(["# Groceries\nmilk"]);
    expect(newMemoInWriting()).toBeNull();
    shown.unmount();
    const again = render(() => <MemoEditorView filename="" isNew={true} deps={d} />);
    await settle();
    expect(newMemoInWriting()).toBe("");
    again.unmount();
    expect(newMemoInWriting()).toBeNull();
  });
});
