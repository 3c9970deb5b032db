import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { copyLineText, discussMemo, openThread, startGrowIntroWithFeedback, startNewThread } from "./chatActions";
import { showToast, viewedExternal } from "./env";
import { attachments, copiedKey, growStarting, setAttachments } from "./viewState";

vi.mock("./env", () => ({
  setTabDirect: vi.fn(),
  clearDetail: vi.fn(),
  closeDrawer: vi.fn(),
  showToast: vi.fn(),
  isSocketOpen: () => true,
  liveStatus: () => "ok",
  sendFrame: () => true,
  reloadThreads: vi.fn(async () => undefined),
  organizeOnLeave: vi.fn(),
  leaveExternalView: vi.fn(),
  clearSearch: vi.fn(),
  viewedExternal: vi.fn(() => null),
}));
vi.mock("../../core/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../core/bridge")>()),
  copyText: vi.fn(async () => Promise.reject(new Error("no shell"))),
}));
vi.mock("../../core/api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../core/api")>()),
  fetchThreadMessages: vi.fn(),
  startGrow: vi.fn(),
}));

const message = (id: string, content: string, role = "assistant") => ({ id, role, content });
const thread = (id: string) => ({ id, title: id, created_at: "", updated_at: "", message_count: 1, tags: [] });

beforeEach(() => {
  vi.clearAllMocks();
  chatState.setActiveId("a");
  chatState.setLines([{ role: "user", text: "in a" }]);
  chatState.setThreads([thread("a"), thread("b"), thread("c")]);
  for (const id of chatState.localThreads().keys()) chatState.deleteLocalThread(id);
  setAttachments([]);
});
afterEach(() => vi.useRealTimers());

describe("opening a conversation", () => {
  it("keeps a cached conversation's own lines when leaving a thread from another channel", () => {
    const own = [{ role: "user" as const, text: "mine" }];
    chatState.setLocalThread("a", { meta: { ...thread("a") }, lines: own });
    chatState.setLines([{ role: "user", text: "from discord" }]);
    vi.mocked(viewedExternal).mockReturnValue({ channel: "discord", id: "x" } as never);
    for (const leave of [() => startNewThread(), () => openThread("b")]) {
      chatState.setActiveId("a");
      leave();
      expect(chatState.localThreads().get("a")?.lines).toEqual(own);
    }
    vi.mocked(viewedExternal).mockReturnValue(null);
  });

  it("shows a conversation only this window knows from its cache, without asking the gateway", () => {
    const lines = [{ role: "user" as const, text: "local" }];
    chatState.setLocalThread("local", { meta: { ...thread("local") }, lines });
    openThread("local");
    expect(chatState.activeId()).toBe("local");
    expect(chatState.lines()).toEqual(lines);
    expect(api.fetchThreadMessages).not.toHaveBeenCalled();
  });

  it("drops an answer that arrives after another conversation was opened", async () => {
    let answerB!: (m: api.Message[]) => void;
    vi.mocked(api.fetchThreadMessages).mockImplementation((id) =>
      id === "b" ? new Promise((done) => (answerB = done)) : Promise.resolve([message("c1", "in c")]),
    );
    openThread("b");
    openThread("c");
    await vi.waitFor(() => expect(chatState.lines().map((l) => l.text)).toEqual(["in c"]));
    answerB([message("b1", "late b")]);
    await Promise.resolve();
    expect(chatState.lines().map((l) => l.text)).toEqual(["in c"]);
  });

  it("shows an empty conversation when the messages cannot be loaded", async () => {
    vi.mocked(api.fetchThreadMessages).mockRejectedValue(new Error("down"));
    openThread("b");
    expect(chatState.lines()).toEqual([]);
    await vi.waitFor(() => expect(api.fetchThreadMessages).toHaveBeenCalledWith("b"));
    expect(chatState.lines()).toEqual([]);
  });
});

describe("copying a line", () => {
  it.each([
    ["works", true],
    ["fails everywhere", false],
  ])("when the clipboard %s", async (_name, works) => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => (works ? undefined : Promise.reject(new Error("denied"))));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    expect(await copyLineText({ role: "assistant", text: "copy me" }, 4)).toBe(works);
    expect(writeText).toHaveBeenCalledWith("copy me");
    expect(copiedKey()).toBe(works ? "idx-4" : null);
    expect(vi.mocked(showToast).mock.calls).toEqual(works ? [[t("message.copied")]] : []);
    vi.advanceTimersByTime(1500);
    expect(copiedKey()).toBeNull();
  });
});

describe("discussing a memo", () => {
  it("opens a new conversation with the memo as its only attachment", () => {
    setAttachments([{ id: "old", filename: "old.png", mimeType: "image/png", dataUrl: "data:,", size: 1 }]);
    discussMemo("notes/plan.md", "  Q3: plan?  ", "# Plan\nähnlich");
    expect(chatState.activeId()).toBe(chatState.freshId());
    expect(chatState.lines()).toEqual([]);
    expect(attachments()).toMatchObject([{ filename: "Q3 plan.md", mimeType: "text/markdown", size: 15 }]);
    expect(atob(attachments()[0].dataUrl.split(",")[1])).toBe(unescape(encodeURIComponent("# Plan\nähnlich")));
  });
});

describe("the casual-chat choice", () => {
  it("waits with the rotating block, then shows an error line when nothing started", async () => {
    let fail!: (e: Error) => void;
    vi.mocked(api.startGrow).mockImplementation(() => new Promise((_, reject) => (fail = reject)));
    const run = startGrowIntroWithFeedback();
    expect(growStarting()).toBe(true);
    expect(chatState.lines()).toEqual([]);
    void startGrowIntroWithFeedback(); // ignored while one is starting
    fail(new Error("down"));
    await run;
    expect(api.startGrow).toHaveBeenCalledTimes(1);
    expect(growStarting()).toBe(false);
    expect(chatState.progressLine()).toBe("");
    expect(chatState.lines()).toEqual([{ role: "error", text: t("grow.start_error") }]);
  });

  it("makes the returned conversation active with its first question", async () => {
    vi.mocked(api.startGrow).mockResolvedValue({ conversation_id: "g1", title: "Intro", message: "Hi! What do you do?" });
    await startGrowIntroWithFeedback();
    expect(chatState.activeId()).toBe("g1");
    expect(chatState.lines()).toEqual([{ role: "assistant", text: "Hi! What do you do?" }]);
    expect(chatState.localThreads().get("g1")?.meta).toMatchObject({ title: "Intro", message_count: 1 });
  });
});
