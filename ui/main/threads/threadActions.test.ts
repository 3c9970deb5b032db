import { beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api";
import { confirmDialog, promptDialog } from "../../core/dialogs";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { refreshTasks } from "../../core/stores/agentStore";
import {
  continueExternalThread,
  copyThread,
  createProposalsFromConversation,
  deleteThread,
  externalView,
  leaveExternalView,
  openThreadByLink,
  organizeOnLeave,
  reloadThreads,
  renameActiveThread,
  saveConversationToMemory,
  viewExternalThread,
} from "./threadActions";
import { localOnly, resetChatState, settle, thread } from "./testKit";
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
  openAgentTask: vi.fn(async () => {}),
  openDrawer: vi.fn(),
  openMemo: vi.fn(),
  refreshTabData: vi.fn(async () => {}),
  setTabDirect: vi.fn(),
  showToast: vi.fn(),
  switchMemoMode: vi.fn(async () => {}),
  liveStatus: vi.fn(() => "ok"),
  isThreadUnread: () => false,
}));
vi.mock("../../core/dialogs", () => ({ confirmDialog: vi.fn(), promptDialog: vi.fn() }));
vi.mock("../../core/stores/agentStore", () => ({ refreshTasks: vi.fn(async () => {}) }));
vi.mock("../../core/api", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../core/api")>();
  const names = [
    "listThreads",
    "listExternalThreads",
    "organizeThread",
    "deleteThread",
    "renameThread",
    "fetchThreadMessages",
    "fetchExternalThreadMessages",
    "importExternalThread",
    "createProposalDraftsFromThread",
    "saveThreadToMemory",
  ];
  return { ...real, ...Object.fromEntries(names.map((name) => [name, vi.fn()])) };
});

const mocked = vi.mocked;
const lines = () => chatState.lines().map((line) => [line.role, line.text]);

beforeEach(() => {
  vi.clearAllMocks();
  resetChatState("a");
  leaveExternalView();
  mocked(api.listExternalThreads).mockResolvedValue([]);
  mocked(ops.liveStatus).mockReturnValue("ok");
});

describe("reloading the thread list", () => {
  it("hands listed conversations over to the gateway and keeps the others cached", async () => {
    localOnly("a");
    localOnly("b");
    mocked(api.listThreads).mockResolvedValue([thread("a"), thread("c")]);
    await reloadThreads();
    expect(chatState.threads().map((t) => t.id)).toEqual(["a", "c"]);
    expect([...chatState.localThreads().keys()]).toEqual(["b"]);
    expect(ops.loadThreadMessages).not.toHaveBeenCalled();
    expect(api.listExternalThreads).toHaveBeenCalled();
  });

  it.each([
    ["unknown active conversation", "gone", null, "c"],
    ["fresh conversation", "fresh", "fresh", null],
  ])("%s", async (_name, active, fresh, opened) => {
    chatState.setActiveId(active);
    chatState.setFreshId(fresh);
    mocked(api.listThreads).mockResolvedValue([thread("c"), thread("d")]);
    await reloadThreads();
    expect(chatState.activeId()).toBe(opened ?? active);
    if (opened) expect(ops.loadThreadMessages).toHaveBeenCalledWith(opened, "bottom");
    else expect(ops.loadThreadMessages).not.toHaveBeenCalled();
  });

  it("drops a slow list that answers after a newer one, so the shown conversation stays", async () => {
    localOnly("new");
    chatState.setActiveId("new");
    let answerOld!: (list: api.Thread[]) => void;
    mocked(api.listThreads).mockReturnValueOnce(new Promise((done) => (answerOld = done)));
    const older = reloadThreads();
    mocked(api.listThreads).mockResolvedValueOnce([thread("new"), thread("c")]);
    await reloadThreads();
    answerOld([thread("c")]);
    await older;
    expect(chatState.threads().map((t) => t.id)).toEqual(["new", "c"]);
    expect(chatState.activeId()).toBe("new");
    expect(ops.loadThreadMessages).not.toHaveBeenCalled();
  });

  it("keeps the last list on failure and still reloads the outside threads", async () => {
    chatState.setThreads([thread("a")]);
    mocked(api.listThreads).mockRejectedValue(new Error("HTTP 500"));
    mocked(api.listExternalThreads).mockResolvedValue([]);
    await reloadThreads();
    expect(chatState.threads().map((t) => t.id)).toEqual(["a"]);
    expect(api.listExternalThreads).toHaveBeenCalled();
  });
});

describe("organizing a thread that is left", () => {
  it.each([
    ["an empty id", ""],
    ["the fresh conversation", "fresh"],
    ["a conversation the gateway does not list", "local"],
  ])("does nothing for %s", (_name, id) => {
    chatState.setThreads([thread("a"), thread("fresh")]);
    chatState.setFreshId("fresh");
    organizeOnLeave(id);
    expect(api.organizeThread).not.toHaveBeenCalled();
  });

  it.each([
    ["an updated thread", { ...thread("a"), title: "Tidy", tags: ["x"] }, "Tidy"],
    ["nothing (status 400)", null, "Title a"],
    ["a failure", new Error("HTTP 409"), "Title a"],
  ])("merges what the gateway answers: %s", async (_name, answer, title) => {
    chatState.setThreads([thread("a")]);
    if (answer instanceof Error) mocked(api.organizeThread).mockRejectedValue(answer);
    else mocked(api.organizeThread).mockResolvedValue(answer);
    organizeOnLeave();
    await settle();
    expect(api.organizeThread).toHaveBeenCalledWith("a");
    expect(chatState.threads()[0].title).toBe(title);
  });

  it("leaves nothing to organize while an outside thread is read", async () => {
    chatState.setThreads([thread("a")]);
    mocked(api.fetchExternalThreadMessages).mockResolvedValue([]);
    await viewExternalThread({ channel: "discord", id: "d1", title: "", preview: "", updated_at: "" });
    organizeOnLeave();
    expect(api.organizeThread).not.toHaveBeenCalled();
  });
});

describe("opening a thread from a link", () => {
  it("opens a known thread on the Chats tab without reloading", async () => {
    chatState.setThreads([thread("x")]);
    await openThreadByLink("x");
    expect(api.listThreads).not.toHaveBeenCalled();
    expect(ops.setTabDirect).toHaveBeenCalledWith("chat");
    expect(ops.clearDetail).toHaveBeenCalled();
    expect(ops.openThread).toHaveBeenCalledWith("x");
  });

  it("reloads once and opens a thread that appeared meanwhile", async () => {
    mocked(api.listThreads).mockResolvedValue([thread("a"), thread("x")]);
    await openThreadByLink("x");
    expect(ops.openThread).toHaveBeenCalledWith("x");
  });

  it("reloads, then reports a thread deleted elsewhere", async () => {
    mocked(api.listThreads).mockResolvedValue([thread("a")]);
    await openThreadByLink("gone");
    expect(api.listThreads).toHaveBeenCalledTimes(1);
    expect(ops.openThread).not.toHaveBeenCalled();
    expect(ops.setTabDirect).toHaveBeenCalledWith("chat");
    expect(lines()).toEqual([["error", t("thread.link_not_found")]]);
    expect(ops.scrollToBottom).toHaveBeenCalled();
  });
});

describe("deleting a thread", () => {
  it("stops when the user says no", async () => {
    chatState.setThreads([thread("a")]);
    mocked(confirmDialog).mockResolvedValue(false);
    await deleteThread("a");
    expect(confirmDialog).toHaveBeenCalledWith(t("thread.delete_confirm"));
    expect(api.deleteThread).not.toHaveBeenCalled();
    expect(chatState.threads()).toHaveLength(1);
  });

  it("forgets a conversation the gateway never saved without a request", async () => {
    chatState.setThreads([thread("b")]);
    localOnly("a");
    mocked(confirmDialog).mockResolvedValue(true);
    await deleteThread("a");
    expect(api.deleteThread).not.toHaveBeenCalled();
    expect(chatState.localThreads().has("a")).toBe(false);
    expect(ops.openThread).toHaveBeenCalledWith("b");
  });

  it.each([
    ["the only thread starts a new one", ["a"], null],
    ["shows the first remaining thread", ["b", "a", "c"], "b"],
  ])("deleting the active conversation when it is %s", async (_name, ids, next) => {
    chatState.setThreads(ids.map((id) => thread(id)));
    mocked(confirmDialog).mockResolvedValue(true);
    mocked(api.deleteThread).mockResolvedValue(undefined);
    await deleteThread("a");
    expect(api.deleteThread).toHaveBeenCalledWith("a");
    expect(chatState.threads().map((t) => t.id)).toEqual(ids.filter((id) => id !== "a"));
    if (next) expect(ops.openThread).toHaveBeenCalledWith(next);
    else expect(ops.startNewThread).toHaveBeenCalled();
  });

  it("keeps the thread when the request fails", async () => {
    chatState.setThreads([thread("a"), thread("b")]);
    mocked(confirmDialog).mockResolvedValue(true);
    mocked(api.deleteThread).mockRejectedValue(new Error("HTTP 500"));
    await deleteThread("b");
    expect(chatState.threads().map((t) => t.id)).toEqual(["a", "b"]);
  });
});

describe("renaming the active thread", () => {
  beforeEach(() => chatState.setThreads([thread("a", undefined, { title: "Plan" })]));

  it.each([["Plan"], ["  Plan  "], ["   "], [""]])("sends nothing for %j", async (edited) => {
    await renameActiveThread(edited);
    expect(api.renameThread).not.toHaveBeenCalled();
  });

  it("sends the trimmed title and takes the gateway's", async () => {
    mocked(api.renameThread).mockResolvedValue(thread("a", undefined, { title: "New plan!" }));
    await renameActiveThread("  New plan ");
    expect(api.renameThread).toHaveBeenCalledWith("a", "New plan");
    expect(chatState.threads()[0].title).toBe("New plan!");
  });

  it("keeps the old title when the rename fails", async () => {
    mocked(api.renameThread).mockRejectedValue(new Error("HTTP 500"));
    await renameActiveThread("Other");
    expect(chatState.threads()[0].title).toBe("Plan");
  });
});

describe("copying a whole conversation", () => {
  it("writes role labels and texts, blank messages dropped, and confirms", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    mocked(api.fetchThreadMessages).mockResolvedValue([
      { id: "1", role: "user", content: "Hello" },
      { id: "2", role: "tool", content: "  " },
      { id: "3", role: "assistant", content: "Hi there" },
    ]);
    await copyThread("a");
    expect(writeText).toHaveBeenCalledWith(`${t("role.user")}: Hello\n\n${t("role.assistant")}: Hi there`);
    expect(ops.showToast).toHaveBeenCalledWith(t("message.copied"));
  });

  it("copies nothing from an empty conversation", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    mocked(api.fetchThreadMessages).mockResolvedValue([]);
    await copyThread("a");
    expect(writeText).not.toHaveBeenCalled();
    expect(ops.showToast).not.toHaveBeenCalled();
  });
});

describe("threads from other channels", () => {
  const discord = { channel: "discord", id: "d1", title: "Ops", preview: "", updated_at: "" };

  it("shows an outside thread without changing the active conversation", async () => {
    mocked(api.fetchExternalThreadMessages).mockResolvedValue([
      { id: "1", role: "user", content: "ping" },
      { id: "2", role: "assistant", content: " " },
    ]);
    await viewExternalThread(discord);
    expect(api.fetchExternalThreadMessages).toHaveBeenCalledWith("discord", "d1");
    expect(lines()).toEqual([["user", "ping"]]);
    expect(chatState.activeId()).toBe("a");
    expect(externalView()).toBe(discord);
  });

  it("continues one here: imports it and shows the new conversation", async () => {
    mocked(api.fetchExternalThreadMessages).mockResolvedValue([]);
    mocked(api.importExternalThread).mockResolvedValue("imported");
    mocked(api.listThreads).mockResolvedValue([thread("imported"), thread("a")]);
    await viewExternalThread(discord);
    await continueExternalThread();
    expect(api.importExternalThread).toHaveBeenCalledWith("discord", "d1");
    expect(externalView()).toBeNull();
    expect(chatState.activeId()).toBe("imported");
    expect(api.listThreads).toHaveBeenCalled();
    expect(ops.loadThreadMessages).toHaveBeenCalledWith("imported", "bottom");
  });

  it("keeps the view when the import fails", async () => {
    mocked(api.fetchExternalThreadMessages).mockResolvedValue([]);
    mocked(api.importExternalThread).mockRejectedValue(new Error("import failed"));
    await viewExternalThread(discord);
    await continueExternalThread();
    expect(externalView()).toBe(discord);
    expect(chatState.activeId()).toBe("a");
  });

  it("imports a viewed thread before acting on the whole conversation", async () => {
    mocked(api.fetchExternalThreadMessages).mockResolvedValue([{ id: "1", role: "user", content: "remember me" }]);
    mocked(api.importExternalThread).mockResolvedValue("imported");
    mocked(api.listThreads).mockResolvedValue([thread("imported")]);
    mocked(api.saveThreadToMemory).mockResolvedValue({ items: [1], message: "Saved 1 item." });
    await viewExternalThread(discord);
    await saveConversationToMemory();
    expect(api.saveThreadToMemory).toHaveBeenCalledWith("imported");
    expect(chatState.activeId()).toBe("imported");
  });
});

describe("conversation actions", () => {
  beforeEach(() => chatState.setLines([{ role: "user", text: "Let's plan the release" }]));

  it.each([
    ["conversation has no memory items", "chat.actions.memory_empty"],
    ["HTTP 500", "chat.actions.memory_failed"],
  ])("saving to memory answered with %j", async (message, key) => {
    mocked(api.saveThreadToMemory).mockRejectedValue(new Error(message));
    await saveConversationToMemory();
    expect(lines().at(-1)).toEqual(["error", t(key)]);
  });

  it("appends the gateway's message after saving to memory", async () => {
    mocked(api.saveThreadToMemory).mockResolvedValue({ items: [1], message: "Saved 1 item." });
    await saveConversationToMemory();
    expect(api.saveThreadToMemory).toHaveBeenCalledWith("a");
    expect(lines().at(-1)).toEqual(["assistant", "Saved 1 item."]);
  });

  it.each([
    ["the live channel is down", () => mocked(ops.liveStatus).mockReturnValue("down")],
    ["the conversation is running", () => chatState.addRunning("a")],
    ["no line has text", () => chatState.setLines([{ role: "assistant", text: "  " }])],
  ])("are unavailable while %s", async (_name, arrange) => {
    arrange();
    await saveConversationToMemory();
    await createProposalsFromConversation();
    expect(api.saveThreadToMemory).not.toHaveBeenCalled();
    expect(promptDialog).not.toHaveBeenCalled();
  });

  it("proposals the gateway finds nothing for stay in the chat", async () => {
    mocked(promptDialog).mockResolvedValue("");
    mocked(api.createProposalDraftsFromThread).mockResolvedValue({ task_ids: [], message: "" });
    await createProposalsFromConversation();
    expect(lines().at(-1)).toEqual(["error", t("chat.actions.empty")]);
    expect(ops.setTabDirect).not.toHaveBeenCalled();
  });

  it("new proposals open the first task on the Agents tab", async () => {
    mocked(promptDialog).mockResolvedValue("only the reminder part");
    mocked(api.createProposalDraftsFromThread).mockResolvedValue({ task_ids: ["t1", "t2"], message: "Drafted 2." });
    await createProposalsFromConversation();
    expect(api.createProposalDraftsFromThread).toHaveBeenCalledWith("a", "only the reminder part");
    expect(lines().at(-1)).toEqual(["assistant", "Drafted 2."]);
    expect(refreshTasks).toHaveBeenCalled();
    expect(ops.setTabDirect).toHaveBeenCalledWith("agent");
    expect(ops.openAgentTask).toHaveBeenCalledWith("t1");
  });

  it("a cancelled prompt sends nothing", async () => {
    mocked(promptDialog).mockResolvedValue(null);
    await createProposalsFromConversation();
    expect(api.createProposalDraftsFromThread).not.toHaveBeenCalled();
  });

  it("a failing request reports that nothing was created", async () => {
    mocked(promptDialog).mockResolvedValue("");
    mocked(api.createProposalDraftsFromThread).mockRejectedValue(new Error("HTTP 500"));
    await createProposalsFromConversation();
    expect(lines().at(-1)).toEqual(["error", t("chat.actions.failed")]);
  });
});
