import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import { createChatState } from "../stores/chatState";
import { createMainChannel } from "./mainChannel";
import { FakeSocket } from "./fakeSocket.test-helper";

function setup() {
  const chat = createRoot(() => createChatState("c1"));
  const agent = {
    refreshAll: vi.fn(async () => undefined),
    refreshTasks: vi.fn(),
    refreshMentions: vi.fn(),
    refreshDiscussion: vi.fn(),
    refreshBriefing: vi.fn(),
    refreshConnections: vi.fn(),
    refreshProjectDetail: vi.fn(),
    markUnseen: vi.fn(),
    emitTerminalEvent: vi.fn(),
  };
  const hooks = {
    onOpen: vi.fn(),
    onResume: vi.fn(),
    columnFrame: vi.fn(),
  };
  const channel = createMainChannel({
    url: () => "ws://gateway/ws",
    chat,
    agent,
    t: (key) => key,
    reloadThreads: vi.fn(),
    onReplyArrived: vi.fn(),
    notifyAlways: vi.fn(),
    notifyIfUnfocused: vi.fn(),
    bounceDock: vi.fn(),
    currentTab: () => "chat",
    reloadTabData: vi.fn(),
    reloadProjects: vi.fn(),
    onOpen: hooks.onOpen,
    onResume: hooks.onResume,
    extraHandlers: { terminal_data: hooks.columnFrame },
    WebSocket: FakeSocket,
  });
  return { chat, agent, hooks, channel };
}

beforeEach(() => {
  FakeSocket.reset();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("main window channel", () => {
  it("catches up on every open and frees the composer when the socket closes mid-turn", () => {
    const { chat, agent, hooks, channel } = setup();
    channel.connect();
    FakeSocket.last().open();
    expect(hooks.onOpen).toHaveBeenCalledTimes(1);
    expect(agent.refreshAll).toHaveBeenCalledTimes(1);

    chat.addRunning("c1");
    chat.addRunning("c2");
    chat.setProgressLine("progress.thinking");
    chat.appendStreamed("half an answer");
    FakeSocket.last().closed();
    expect(chat.running().size).toBe(0);
    expect(chat.progressLine()).toBe("");
    expect(channel.status()).toBe("down");

    vi.advanceTimersByTime(2000);
    FakeSocket.last().open();
    expect(hooks.onOpen).toHaveBeenCalledTimes(2);
    expect(agent.refreshAll).toHaveBeenCalledTimes(2);
  });

  it("resume keeps an open socket and refreshes everything", () => {
    const { agent, hooks, channel } = setup();
    channel.connect();
    FakeSocket.last().open();
    channel.resume();
    expect(FakeSocket.instances).toHaveLength(1);
    expect(hooks.onResume).toHaveBeenCalledTimes(1);
    expect(agent.refreshAll).toHaveBeenCalledTimes(2);
  });

  it("lets extra handlers take frames over from the built-in table", () => {
    const { agent, hooks, channel } = setup();
    channel.connect();
    FakeSocket.last().open();
    FakeSocket.last().receive({ type: "terminal_data", job_id: "j", data: "x" });
    FakeSocket.last().receive({ type: "terminal_exit", job_id: "j", exit_code: 1 });
    expect(hooks.columnFrame).toHaveBeenCalledTimes(1);
    expect(agent.emitTerminalEvent.mock.calls).toEqual([[{ kind: "exit", jobId: "j", exitCode: 1 }]]);
  });
});
