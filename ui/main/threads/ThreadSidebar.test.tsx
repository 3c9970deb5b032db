import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api";
import { confirmDialog } from "../../core/dialogs";
import { currentLanguage, t } from "../../core/i18n";
import { chooseItem, menuIsOpen, openMenu } from "../../core/kit/menuTesting";
import { chatState } from "../../core/stores/chatState";
import { applyTagFilter, clearSearch, tagFilter } from "./searchState";
import { localOnly, resetChatState, thread } from "./testKit";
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
  return {
    ...real,
    searchHistory: vi.fn(),
    deleteThread: vi.fn(),
    renameThread: vi.fn(),
    listExternalThreads: vi.fn(async () => []),
  };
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
    expect($(".hit-role")?.textContent).toBe(t("role.assistant"));
    expect($(".chat-thread")).toBeNull();

    fireEvent.click($(".search-hit")!);
    expect(ops.closePreview).toHaveBeenCalled();
    expect(ops.openThread).toHaveBeenCalledWith("b", "release");
  });

  it("word the hit like the chat: plain text, You/Agent, and a plain date from a week on", async () => {
    const old = new Date(Date.now() - 10 * 86_400_000);
    vi.mocked(api.searchHistory).mockResolvedValue([
      hit("a", "…the **release** plan: ## Steps - see [notes](https://x.test/n) `make release`", { role: "user" }),
      hit("b", "release", { role: "title", updated_at: old.toISOString() }),
    ]);
    await type("release");
    expect($$(".hit-snippet").map((el) => el.textContent)).toEqual([
      "…the release plan: Steps - see notes make release",
      "release",
    ]);
    expect($$(".hit-snippet .hit-mark").map((m) => m.textContent)).toEqual(["release", "release", "release"]);
    expect($$(".hit-role").map((el) => el.textContent)).toEqual([t("role.user"), t("search.role_title")]);
    expect($$(".hit-time")[1].textContent).toBe(new Intl.DateTimeFormat(currentLanguage).format(old));
    expect($$(".search-hits > [role=listitem] > .search-hit")).toHaveLength(2);
  });

  it("Escape in the field empties the search, then the tag filter", async () => {
    vi.mocked(api.searchHistory).mockResolvedValue([hit("a", "plan")]);
    applyTagFilter("home");
    await type("plan");
    const escape = () => fireEvent.keyDown(search(), { key: "Escape", bubbles: true, cancelable: true });
    // an input method's Escape cancels its composition, not the search
    fireEvent.keyDown(search(), { key: "Escape", keyCode: 229, bubbles: true });
    expect(search().value).toBe("plan");
    expect(escape()).toBe(false);
    expect(search().value).toBe("");
    expect(rowTitles()).toEqual(["Release plan", "Groceries", "Trip"]);
    applyTagFilter("home");
    escape();
    expect(tagFilter()).toBeNull();
    expect(escape()).toBe(true);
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

  it("is cleared by pressing its chip anywhere, and by typing a search", async () => {
    applyTagFilter("home");
    fireEvent.click($(".tag-filter-text")!);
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
    const menuButton = await openMenu(() => $$(".thread-menu-btn")[1]);
    expect(menuButton.getAttribute("aria-label")).toBe(t("skills.menu"));
    expect($$(".kit-menu-item").map((el) => el.textContent)).toEqual([
      t("thread.rename"),
      t("thread.copy"),
      t("thread.delete"),
    ]);
    chooseItem($(".thread-delete")!);
    await vi.advanceTimersByTimeAsync(50);
    expect($("[role=menu]")).toBeNull();
    expect(confirmDialog).toHaveBeenCalledWith(t("thread.delete_confirm"));
    expect(api.deleteThread).toHaveBeenCalledWith("b");
    expect(rowTitles()).toEqual(["Release plan", "Trip"]);
    expect(ops.openThread).not.toHaveBeenCalled();
  });

  it("close the menu with a press outside it", async () => {
    const button = await openMenu(() => $$(".thread-menu-btn")[0]);
    await vi.advanceTimersByTimeAsync(50);
    fireEvent.pointerDown(document.body);
    expect(menuIsOpen(button)).toBe(false);
    expect(ops.openThread).not.toHaveBeenCalled();
  });

  it("rename in place from the row menu; Enter sends, Escape keeps the old title", async () => {
    vi.mocked(api.renameThread).mockImplementation(async (id, title) => thread(id, undefined, { title }));
    const renameRow = async (index: number) => {
      await openMenu(() => $$(".thread-menu-btn")[index]);
      chooseItem($(".thread-rename-entry")!);
      await vi.advanceTimersByTimeAsync(50);
      return $<HTMLInputElement>(".thread-rename-input")!;
    };
    let field = await renameRow(1);
    expect(field.value).toBe("Groceries");
    expect(document.activeElement).toBe(field);
    expect(menuIsOpen($$(".thread-menu-btn")[1])).toBe(false);
    fireEvent.input(field, { target: { value: "Weekly shop" } });
    fireEvent.keyDown(field, { key: "Enter", keyCode: 229 });
    expect($(".thread-rename-input")).not.toBeNull();
    fireEvent.keyDown(field, { key: "Enter" });
    await vi.advanceTimersByTimeAsync(0);
    expect(api.renameThread).toHaveBeenCalledWith("b", "Weekly shop");
    expect(rowTitles()).toEqual(["Release plan", "Weekly shop", "Trip"]);
    expect(document.activeElement).toBe($$(".chat-thread .thread-open")[1]);
    expect(ops.openThread).not.toHaveBeenCalled();

    field = await renameRow(2);
    fireEvent.input(field, { target: { value: "Holiday" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(api.renameThread).toHaveBeenCalledTimes(1);
    expect(rowTitles()).toEqual(["Release plan", "Weekly shop", "Trip"]);
  });

  it("offer no rename for a conversation that lives only in this window", async () => {
    cleanup();
    localOnly("fresh");
    render(() => <ThreadSidebar />);
    await openMenu(() => $$(".thread-menu-btn")[0]);
    expect($$(".kit-menu-item").map((el) => el.textContent)).toEqual([t("thread.copy"), t("thread.delete")]);
  });

  it("menu works by keyboard: first item focused, arrows move, Escape returns to the button", async () => {
    const button = await openMenu(() => $$(".thread-menu-btn")[0]);
    await vi.advanceTimersByTimeAsync(50);
    expect(document.activeElement?.textContent).toBe(t("thread.rename"));
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp", bubbles: true });
    expect(document.activeElement?.textContent).toBe(t("thread.delete"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape", bubbles: true });
    await vi.advanceTimersByTimeAsync(50);
    expect(menuIsOpen(button)).toBe(false);
    expect(document.activeElement).toBe(button);
  });
});
