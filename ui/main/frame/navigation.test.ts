import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const threads = vi.hoisted(() => ({
  organizeOnLeave: vi.fn(),
  externalView: vi.fn(() => null as unknown),
  reloadExternalThreads: vi.fn(async () => {}),
  reloadThreads: vi.fn(async () => {}),
}));
const chat = vi.hoisted(() => ({ loadThreadMessages: vi.fn(async (_id: string, _mode?: unknown) => {}) }));
const agent = vi.hoisted(() => ({
  refreshTasks: vi.fn(async () => {}),
  refreshConnections: vi.fn(async () => {}),
  refreshSettings: vi.fn(async () => {}),
  refreshBriefing: vi.fn(async () => {}),
}));
const files = vi.hoisted(() => ({ loadFilePreview: vi.fn(), openFile: vi.fn(async (_path: string) => {}) }));

vi.mock("../threads/threadActions", () => threads);
vi.mock("../chat/chatActions", () => chat);
vi.mock("../../core/stores/agentStore", () => ({ agentStore: agent }));
vi.mock("../../core/render", async (original) => ({
  ...(await original<typeof import("../../core/render")>()),
  loadFilePreview: files.loadFilePreview,
}));
vi.mock("../../core/gateway", async (original) => ({
  ...(await original<typeof import("../../core/gateway")>()),
  openFile: files.openFile,
}));

import { chatState } from "../../core/stores/chatState";
import { NAVIGATION_STORAGE_KEY } from "../logic/navigation";
import {
  clearDetail,
  closePreview,
  detail,
  openAgentTask,
  openFilePath,
  openMemo,
  openPreview,
  persistNavigation,
  refreshTabData,
  restoreNavigation,
  setTabDirect,
  switchMemoMode,
  switchTab,
  tab,
} from "./navigation";
import { refreshChatTabData } from "../chat/tabData";
import { provideFrameHooks } from "./registry";
import { closeDrawer, drawerOpen, openDrawer } from "./windowState";

let removeHooks: () => void = () => {};
let removeChatHooks: () => void = () => {};

beforeAll(() => {
  removeChatHooks = provideFrameHooks({
    organizeOnLeave: () => threads.organizeOnLeave(),
    refreshChatTab: refreshChatTabData,
  });
});
afterAll(() => removeChatHooks());

beforeEach(() => {
  vi.clearAllMocks();
  setTabDirect("chat");
  clearDetail();
  void switchMemoMode("memo");
  chatState.setActiveId("");
  chatState.setLines([]);
  chatState.setThreads([]);
  closeDrawer();
});
afterEach(() => removeHooks());

describe("switching tabs", () => {
  it("tidies the shown thread only when leaving Chats, and drops the open item", async () => {
    openMemo("a.md");
    await switchTab("todo");
    expect(threads.organizeOnLeave).toHaveBeenCalledTimes(1);
    expect(detail()).toEqual({ kind: "none" });
    await switchTab("agent");
    expect(threads.organizeOnLeave).toHaveBeenCalledTimes(1);
    expect(agent.refreshBriefing).toHaveBeenCalled();
  });

  it("does nothing when the tab is already current", async () => {
    openMemo("a.md");
    await switchTab("chat");
    expect(detail()).toEqual({ kind: "memo", filename: "a.md", isNew: false });
    expect(threads.organizeOnLeave).not.toHaveBeenCalled();
  });

  it.each([
    ["projects with a project", "projects", { firstProject: (): string | null => "p1" }, { kind: "project", id: "p1" }],
    ["projects without one", "projects", { firstProject: (): string | null => null }, { kind: "none" }],
    ["memos", "memo", { firstMemo: (): string | null => "first.md" }, { kind: "memo", filename: "first.md", isNew: false }],
    ["settings", "settings", {}, { kind: "settings", section: "memory" }],
    ["to-do", "todo", { firstProject: (): string | null => "p1" }, { kind: "none" }],
  ] as const)("opens the first item: %s", async (_name, next, hooks, expected) => {
    removeHooks = provideFrameHooks(hooks);
    await switchTab(next);
    expect(detail()).toEqual(expected);
  });

  it("opens the first item only after the tab's data has loaded", async () => {
    const order: string[] = [];
    removeHooks = provideFrameHooks({
      reloadProjects: async () => {
        await Promise.resolve();
        order.push("reload");
      },
      firstProject: () => {
        order.push("first");
        return "p1";
      },
    });
    await switchTab("projects");
    expect(order).toEqual(["reload", "first"]);
  });

  it("a failing reload does not stop the switch", async () => {
    removeHooks = provideFrameHooks({
      reloadTodos: () => Promise.reject(new Error("down")),
    });
    agent.refreshConnections.mockRejectedValueOnce(new Error("down"));
    await expect(switchTab("todo")).resolves.toBeUndefined();
    expect(tab()).toBe("todo");
  });
});

describe("the Chats tab's data", () => {
  it.each([
    ["loads a listed conversation with no lines", { listed: true, lines: 0, running: false }, true],
    ["skips a conversation the gateway does not list", { listed: false, lines: 0, running: false }, false],
    ["skips one whose lines are shown", { listed: true, lines: 1, running: false }, false],
    ["skips one with a turn running", { listed: true, lines: 0, running: true }, false],
  ])("%s", async (_name, given, loads) => {
    chatState.setActiveId("c1");
    if (given.listed) chatState.setThreads([{ id: "c1" } as never]);
    if (given.lines) chatState.setLines([{ role: "user", text: "hi" }]);
    if (given.running) chatState.addRunning("c1");
    await refreshTabData();
    expect(threads.reloadExternalThreads).toHaveBeenCalled();
    expect(chat.loadThreadMessages.mock.calls).toEqual(loads ? [["c1", "bottom"]] : []);
    chatState.clearRunning();
  });
});

describe("opening items", () => {
  it("a task: reloads the tasks first, then shows it on the Agents tab with the drawer closed", async () => {
    openDrawer();
    let seenTab = "";
    agent.refreshTasks.mockImplementationOnce(async () => {
      seenTab = tab();
    });
    await openAgentTask("t1", "result");
    expect(seenTab).toBe("chat");
    expect(tab()).toBe("agent");
    expect(drawerOpen()).toBe(false);
    expect(detail()).toEqual({ kind: "agentTask", id: "t1", focus: "result" });
  });

  it("closePreview closes only a preview", () => {
    openMemo("m.md");
    closePreview();
    expect(detail().kind).toBe("memo");
    openPreview({ title: "t", content: "c", source: "output", key: "k" });
    closePreview();
    expect(detail().kind).toBe("none");
  });

  it.each([
    ["a Markdown file shows as a preview", "/w/notes/plan.md", "ok", "preview"],
    ["a failed preview falls back to the system", "/w/notes/plan.md", "fail", "system"],
    ["a file that cannot be previewed goes to the system", "/w/report.pdf", "ok", "system"],
  ])("%s", async (_name, path, load, outcome) => {
    if (load === "ok") files.loadFilePreview.mockResolvedValueOnce({ name: "plan.md", content: "# Plan" });
    else files.loadFilePreview.mockRejectedValueOnce(new Error("404"));
    await openFilePath(path);
    if (outcome === "preview") {
      expect(detail()).toEqual({
        kind: "preview",
        state: { title: "plan.md", content: "# Plan", source: "output", key: `file:${path}`, filePath: path },
      });
      expect(files.openFile).not.toHaveBeenCalled();
    } else {
      expect(detail().kind).toBe("none");
      expect(files.openFile).toHaveBeenCalledWith(path);
    }
  });
});

describe("kept navigation state", () => {
  it("keeps a saved memo and the active conversation, never a new memo", () => {
    setTabDirect("memo");
    openMemo("ideas.md");
    chatState.setActiveId("desktop-1");
    persistNavigation();
    setTabDirect("chat");
    clearDetail();
    chatState.setActiveId("");
    restoreNavigation();
    expect(tab()).toBe("memo");
    expect(detail()).toEqual({ kind: "memo", filename: "ideas.md", isNew: false });
    expect(chatState.activeId()).toBe("desktop-1");

    localStorage.setItem(NAVIGATION_STORAGE_KEY, JSON.stringify({ tab: "settings" }));
    restoreNavigation();
    expect(tab()).toBe("chat");
    expect(chatState.activeId()).toBe("desktop-1");
  });

  it("starts a new conversation when none was kept", () => {
    localStorage.removeItem(NAVIGATION_STORAGE_KEY);
    chatState.setActiveId("");
    restoreNavigation();
    expect(chatState.activeId()).toMatch(/^desktop-[0-9a-z]+-[0-9a-z]{6}$/);
  });
});
