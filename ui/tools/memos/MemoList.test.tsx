import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api/memos";
import type { Memo } from "../../core/api/types";
import * as facade from "../../main/frame/facade";
import { drafts, NEW_MEMO } from "./drafts";
import { MemoList } from "./MemoList";
import { firstMemo, reloadMemos, setNewMemoInWriting, setSearch, setTagFilter } from "./state";

vi.mock("../../main/frame/facade", () => ({
  openMemo: vi.fn(),
  newMemo: vi.fn(),
  closeDrawer: vi.fn(),
  detail: () => ({ kind: "memo", filename: "b.md", isNew: false }),
  listsUnknown: () => false,
}));
vi.mock("../../core/api/memos", () => ({
  listMemos: vi.fn(),
  findRelatedMemos: vi.fn(),
  pinMemo: vi.fn(),
}));

const memo = (filename: string, extra: Partial<Memo> = {}): Memo => ({
  filename, title: "", preview: "", mtime: "", pinned: false, tags: [], ...extra,
});
const list = [
  memo("a.md", { title: "Alpha", preview: "about apples", pinned: true, tags: ["fruit"] }),
  memo("b.md", { preview: "bananas" }),
  memo("c.md", { title: "Cherry", preview: "red" }),
];
const titles = (root: HTMLElement, selector = ".memo-list:not(.memo-related) .memo-item-title") =>
  [...root.querySelectorAll(selector)].map((el) => el.textContent);

beforeEach(async () => {
  vi.useFakeTimers();
  vi.mocked(api.listMemos).mockResolvedValue(list);
  await reloadMemos();
});
afterEach(() => {
  cleanup();
  setSearch("");
  setTagFilter(null);
  drafts.remove(NEW_MEMO);
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe("the memo list", () => {
  it("shows entries with pin state and the open memo, and opens one on click", () => {
    const { container } = render(() => <MemoList />);
    expect(titles(container)).toEqual(["Alpha", "b", "Cherry"]);
    const items = container.querySelectorAll(".memo-item");
    expect(items[0]!.classList.contains("memo-pinned")).toBe(true);
    expect(items[1]!.classList.contains("active")).toBe(true);
    expect(items[0]!.querySelector(".memo-pin")!.getAttribute("title")).toBe("Unpin");
    fireEvent.click(items[2]!.querySelector(".memo-open")!);
    expect(facade.openMemo).toHaveBeenCalledWith("c.md");
    expect(facade.closeDrawer).toHaveBeenCalled();
  });

  it("shows a new memo being written at the top, marked not saved, also when the list is empty", async () => {
    const { container } = render(() => <MemoList />);
    setNewMemoInWriting("");
    expect(titles(container)).toEqual(["New memo", "Alpha", "b", "Cherry"]);
    setNewMemoInWriting("Groceries");
    expect(container.querySelector(".memo-writing")!.textContent).toBe("GroceriesNot saved");
    vi.mocked(api.listMemos).mockResolvedValue([]);
    await reloadMemos();
    expect(container.querySelector(".memo-empty")).toBeNull();
    setNewMemoInWriting(null);
    expect(container.querySelector(".memo-writing")).toBeNull();
    expect(container.querySelector(".memo-empty")).not.toBeNull();
  });

  it("filters by text and runs the search by meaning from two characters, using only the latest answer", async () => {
    let answerLate!: (found: { file: string }[]) => void;
    const late = new Promise<{ file: string }[]>((done) => (answerLate = done));
    vi.mocked(api.findRelatedMemos).mockReturnValueOnce(late).mockResolvedValueOnce([{ file: "/m/c.md" }, { file: "/m/a.md" }]);
    const { container } = render(() => <MemoList />);
    const input = container.querySelector<HTMLInputElement>(".memo-search-input")!;
    fireEvent.input(input, { target: { value: "a" } });
    await vi.advanceTimersByTimeAsync(300);
    expect(api.findRelatedMemos).not.toHaveBeenCalled();
    expect(titles(container)).toEqual(["Alpha", "b"]);

    fireEvent.input(input, { target: { value: "ap" } });
    await vi.advanceTimersByTimeAsync(300);
    fireEvent.input(input, { target: { value: "app" } });
    await vi.advanceTimersByTimeAsync(300);
    expect(vi.mocked(api.findRelatedMemos).mock.calls).toEqual([["ap", 8], ["app", 8]]);
    answerLate([{ file: "/m/b.md" }]); // the older answer arrives last
    await vi.advanceTimersByTimeAsync(0);
    expect(titles(container)).toEqual(["Alpha"]);
    // a.md is already listed; only c.md is related
    expect(titles(container, ".memo-related .memo-item-title")).toEqual(["Cherry"]);

    fireEvent.input(input, { target: { value: "zzz-nothing" } });
    vi.mocked(api.findRelatedMemos).mockRejectedValueOnce(new Error("down"));
    await vi.advanceTimersByTimeAsync(300);
    expect(container.querySelector(".memo-empty")?.textContent).toBe("No memos match.");
  });

  it("pins with the opposite state and reloads, also when pinning fails", async () => {
    vi.mocked(api.pinMemo).mockRejectedValueOnce(new Error("offline"));
    const { container } = render(() => <MemoList />);
    vi.mocked(api.listMemos).mockClear();
    fireEvent.click(container.querySelectorAll(".memo-pin")[0]!);
    await vi.advanceTimersByTimeAsync(0);
    expect(api.pinMemo).toHaveBeenCalledWith("a.md", false);
    expect(api.listMemos).toHaveBeenCalledOnce();
  });

  it("opens the new memo instead of the first one while unsaved new text waits", () => {
    setTagFilter("fruit");
    expect(firstMemo()).toBe("a.md");
    drafts.put(NEW_MEMO, "typed", "");
    expect(firstMemo()).toBeNull();
    expect(facade.newMemo).toHaveBeenCalledOnce();
  });
});
