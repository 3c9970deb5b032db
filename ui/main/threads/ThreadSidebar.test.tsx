import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api";
import { confirmDialog } from "../../core/dialogs";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { applyTagFilter, clearSearch, tagFilter } from "./searchState";
import { resetChatState, thread } from "./testKit";
import { ThreadSidebar } from "./ThreadSidebar";
import * as ops from "./windowOps";

vi.mock("./windowOps", () => ({
  loadThreadMessages: vi.fn(async () => {}),
  openThread: vi.fn(),
  scrollToBottom: vi.fn(),
  startNewThread: vi.fn(),
  clearDetail: vi.fn(),
  closeDrawer: vi.fn(),
  closePreview: vi.fn(),
  detail: () => ({ kind: "none" }),
  memoMode: () => "memo",
  openAgentTask: vi.fn(),
  openDrawer: vi.fn(),
  openMemo: vi.fn(),
  refreshTabData: vi.fn(),
  setTabDirect: vi.fn(),
  showToast: vi.fn(),
  switchMemoMode: vi.fn(),
  liveStatus: () => "ok",
  isThreadUnread: vi.fn(() => false),
}));
vi.mock("../../core/dialogs", () => ({ confirmDialog: vi.fn(), promptDialog: vi.fn() }));
vi.mock("../../core/api", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../core/api")>();
  return { ...real, searchHistory: vi.fn(), deleteThread: vi.fn(), listExternalThreads: vi.fn(async () => []) };
});

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const rowTitles = () => $$(".chat-thread .thread-title").map((el) => el.textContent);
const search = () => $<HTMLInputElement>(".thread-search-input")!;
const type = async (text: string) => {
  fireEvent.input(search(), { target: { value: text } });
  await vi.advanceTimersByTimeAsync(200);
};

const hit = (conversation_id: string, snippet: string, more: Partial<api.SearchHit> = {}): api.SearchHit => ({
  conversation_id,
  title: `Title ${conversation_id}`,
  summary: "",
  snippet,
  role: "assistant",
  updated_at: new Date().toISOString(),
  ...more,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.clearAllMocks();
  clearSearch();
  resetChatState("a");
  chatState.setThreads([
    thread("a", undefined, { title: "Release plan", tags: ["Work"] }),
    thread("b", undefined, { title: "Groceries", tags: ["home"] }),
    thread("c", new Date(Date.now() - 3 * 86_400_000).toISOString(), { title: "Trip", tags: [" work "] }),
  ]);
  render(() => <ThreadSidebar />);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("history search", () => {
  it("shows the hits with the query marked, and opens a hit at the match", async () => {
    vi.mocked(api.searchHistory).mockResolvedValue([
      hit("b", "we talked about the Release date", { summary: "Plans   for\n the release" }),
    ]);
    await type("release");
    expect(api.searchHistory).toHaveBeenCalledTimes(1);
    expect(api.searchHistory).toHaveBeenCalledWith("release");
    expect($(".hit-summary")?.textContent).toBe("Plans for the release");
    expect($$(".hit-snippet .hit-mark").map((m) => m.textContent)).toEqual(["Release"]);
    expect($(".hit-role")?.className).toBe("hit-role hit-role-assistant");
    expect($(".chat-thread")).toBeNull();

    fireEvent.click($(".search-hit")!);
    expect(ops.closePreview).toHaveBeenCalled();
    expect(ops.openThread).toHaveBeenCalledWith("b", "release");
  });

  it("searches once the typing pauses and says when nothing matches", async () => {
    vi.mocked(api.searchHistory).mockResolvedValue([]);
    fireEvent.input(search(), { target: { value: "r" } });
    await vi.advanceTimersByTimeAsync(100);
    fireEvent.input(search(), { target: { value: "re" } });
    await vi.advanceTimersByTimeAsync(200);
    expect(vi.mocked(api.searchHistory).mock.calls).toEqual([["re"]]);
    expect($(".thread-list-empty")?.textContent).toBe(t("search.empty"));
  });

  it("keeps the newest text's hits when an older answer arrives late", async () => {
    let answerOld!: (hits: api.SearchHit[]) => void;
    vi.mocked(api.searchHistory)
      .mockImplementationOnce(() => new Promise((resolve) => (answerOld = resolve)))
      .mockResolvedValueOnce([hit("new", "newer text")]);
    await type("old");
    await type("newer");
    answerOld([hit("old", "old text")]);
    await vi.advanceTimersByTimeAsync(0);
    expect($$(".hit-snippet").map((el) => el.textContent)).toEqual(["newer text"]);
  });

  it("clearing the text brings back the grouped list and focuses the field", async () => {
    vi.mocked(api.searchHistory).mockResolvedValue([hit("a", "plan")]);
    await type("plan");
    const clear = $<HTMLButtonElement>(".search-clear")!;
    expect(clear.getAttribute("aria-label")).toBe(t("search.clear"));
    fireEvent.click(clear);
    expect(search().value).toBe("");
    expect(document.activeElement).toBe(search());
    expect(rowTitles()).toEqual(["Release plan", "Groceries", "Trip"]);
    expect($$(".thread-group-label")).toHaveLength(2);
  });
});

describe("tag filter", () => {
  it("keeps the threads with the tag in any letter case and opens the drawer", () => {
    applyTagFilter("  WORK ");
    expect($(".tag-filter-text")?.textContent).toBe("#WORK");
    expect(rowTitles()).toEqual(["Release plan", "Trip"]);
    expect(ops.openDrawer).toHaveBeenCalled();
  });

  it("is cleared by its chip and by typing a search", async () => {
    applyTagFilter("home");
    fireEvent.click($(".tag-filter-clear")!);
    expect(tagFilter()).toBeNull();
    expect(rowTitles()).toHaveLength(3);
    expect(document.activeElement).toBe(search());

    applyTagFilter("home");
    vi.mocked(api.searchHistory).mockResolvedValue([]);
    await type("   ");
    expect(tagFilter()).toBe("home");
    await type("milk");
    expect(tagFilter()).toBeNull();
    expect($(".tag-filter")).toBeNull();
  });

  it("says so when no thread carries the tag", () => {
    applyTagFilter("nothing");
    expect($(".thread-list-empty")?.textContent).toBe(t("thread.empty"));
  });
});

describe("thread rows", () => {
  it("open their conversation, and mark the active one", () => {
    expect($(".chat-thread.active .thread-title")?.textContent).toBe("Release plan");
    fireEvent.click($$(".chat-thread .thread-open")[1]);
    expect(ops.openThread).toHaveBeenCalledWith("b");
  });

  it("show the unread dot for the unread conversation", () => {
    cleanup();
    vi.mocked(ops.isThreadUnread).mockImplementation((id) => id === "b");
    render(() => <ThreadSidebar />);
    expect($$(".chat-thread.unread .thread-title").map((el) => el.textContent)).toEqual(["Groceries"]);
    expect($$(".thread-unread-dot")).toHaveLength(1);
  });

  it("delete through the row menu after confirming, without opening the row", async () => {
    vi.mocked(confirmDialog).mockResolvedValue(true);
    vi.mocked(api.deleteThread).mockResolvedValue(undefined);
    const menuButton = $$(".thread-menu-btn")[1];
    expect(menuButton.getAttribute("aria-label")).toBe(t("skills.menu"));
    fireEvent.click(menuButton);
    expect($$(".item-menu-entry").map((el) => el.textContent)).toEqual([t("thread.copy"), t("thread.delete")]);
    fireEvent.click($(".thread-delete")!);
    expect($(".item-menu")).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(confirmDialog).toHaveBeenCalledWith(t("thread.delete_confirm"));
    expect(api.deleteThread).toHaveBeenCalledWith("b");
    expect(rowTitles()).toEqual(["Release plan", "Trip"]);
    expect(ops.openThread).not.toHaveBeenCalled();
  });

  it("close the menu through its backdrop", () => {
    fireEvent.click($$(".thread-menu-btn")[0]);
    fireEvent.click($(".item-menu-backdrop")!);
    expect($(".item-menu")).toBeNull();
    expect(ops.openThread).not.toHaveBeenCalled();
  });
});
