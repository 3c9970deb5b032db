import { beforeEach, describe, expect, it, vi } from "vitest";
import { createComputed, createRoot as root } from "solid-js";
import type { Thread } from "../api";
import { createChatState, type ChatState, type LocalThreadMeta } from "../stores/chatState";
import { createMainDispatch, type MainDispatchDeps } from "./mainDispatch";
import type { Frame } from "./frames";

const ACTIVE = "desktop-active";
const meta = (id: string, title: string): LocalThreadMeta => ({ id, title, created_at: "2024-01-01", updated_at: "2024-01-01", message_count: 1 });
const thread = (id: string, title: string): Thread => ({ ...meta(id, title), tags: [] });
const OTHER = "desktop-other";

function setup(tab = "chat") {
  const chat = root(() => createChatState(ACTIVE));
  const agent = {
    refreshTasks: vi.fn(async () => undefined),
    refreshMentions: vi.fn(async () => undefined),
    refreshDiscussion: vi.fn(async () => undefined),
    refreshBriefing: vi.fn(async () => undefined),
    refreshConnections: vi.fn(async () => undefined),
    refreshProjectDetail: vi.fn(async () => null),
    markUnseen: vi.fn(),
    emitTerminalEvent: vi.fn(),
  };
  const deps = {
    chat,
    agent,
    t: (key: string) => `<${key}>`,
    reloadThreads: vi.fn(async () => undefined),
    onReplyArrived: vi.fn(),
    notifyAlways: vi.fn(),
    notifyIfUnfocused: vi.fn(),
    bounceDock: vi.fn(),
    currentTab: () => tab,
    reloadTabData: vi.fn(),
    reloadProjects: vi.fn(async () => {
      throw new Error("projects down");
    }),
    handleGrowImport: vi.fn(),
    scrollToBottom: vi.fn(),
  } satisfies MainDispatchDeps;
  const table = createMainDispatch(deps);
  const dispatch = (...frames: Frame[]) => {
    for (const frame of frames) table[frame.type]?.(frame);
  };
  return { chat, agent, deps, dispatch };
}

const view = (chat: ChatState) => ({
  lines: chat.lines().map((l) => `${l.role}:${l.text}`),
  progress: chat.progressLine(),
  streamed: chat.streamedText(),
  running: [...chat.running()].sort(),
});

describe("turn frames in the main window", () => {
  type Case = {
    name: string;
    before?: (chat: ChatState) => void;
    frames: Frame[];
    lines?: string[];
    progress?: string;
    streamed?: string;
    running?: string[];
    threadReloads?: number;
  };
  const cases: Case[] = [
    {
      name: "progress for another conversation leaves the line unchanged",
      before: (c) => c.setProgressLine("<progress.sending>"),
      frames: [{ type: "progress", conversation_id: OTHER, text: "thinking" }, { type: "thinking", conversation_id: OTHER }],
      progress: "<progress.sending>",
    },
    {
      name: "progress without a conversation concerns the shown one",
      frames: [{ type: "progress", text: "tool:web_search" }],
      progress: "<progress.tool>web_search",
    },
    { name: "model failure code", frames: [{ type: "progress", conversation_id: ACTIVE, text: "model_failed" }], progress: "<progress.model_failed>" },
    { name: "unknown progress code is shown as it is", frames: [{ type: "progress", text: "reading files" }], progress: "reading files" },
    { name: "build progress", frames: [{ type: "build_progress", text: "step 2" }], progress: "<progress.build_prefix>step 2" },
    {
      name: "reply deltas accumulate and clear the progress line",
      before: (c) => c.setProgressLine("<progress.thinking>"),
      frames: [
        { type: "reply_delta", conversation_id: ACTIVE, delta: "Hel" },
        { type: "reply_delta", delta: "lo" },
        { type: "reply_delta", conversation_id: OTHER, delta: "zzz" },
      ],
      streamed: "Hello",
      progress: "",
    },
    {
      name: "reply_clear voids the streamed text",
      frames: [{ type: "reply_delta", delta: "draft" }, { type: "reply_clear" }, { type: "reply_delta", delta: "final" }],
      streamed: "final",
    },
    {
      name: "turn_status running marks the conversation and shows thinking only when nothing is shown",
      before: (c) => c.setProgressLine("<progress.sending>"),
      frames: [{ type: "turn_status", conversation_id: ACTIVE, running: true }, { type: "turn_status", conversation_id: OTHER, running: true }],
      running: [ACTIVE, OTHER],
      progress: "<progress.sending>",
    },
    {
      name: "turn_status running on an idle shown conversation",
      frames: [{ type: "turn_status", conversation_id: ACTIVE, running: true }],
      running: [ACTIVE],
      progress: "<progress.thinking>",
    },
    {
      name: "turn_status not running ends the running state",
      before: (c) => c.addRunning(OTHER),
      frames: [{ type: "turn_status", conversation_id: OTHER, running: false }],
      running: [],
    },
    {
      name: "a reply finishes the turn of the shown conversation",
      before: (c) => {
        c.addRunning(ACTIVE);
        c.appendLine({ role: "user", text: "hi" });
      },
      frames: [{ type: "progress", text: "thinking" }, { type: "reply_delta", delta: "Hel" }, { type: "reply", conversation_id: ACTIVE, reply: "Hello" }],
      lines: ["user:hi", "assistant:Hello"],
      progress: "",
      streamed: "",
      running: [],
      threadReloads: 1,
    },
    {
      name: "an empty reply reads (no response)",
      frames: [{ type: "reply", reply: "" }, { type: "reply_broadcast", conversation_id: ACTIVE }],
      lines: ["assistant:(no response)", "assistant:(no response)"],
    },
    {
      name: "a reply for a background conversation leaves the shown turn alone",
      before: (c) => {
        c.addRunning(ACTIVE);
        c.addRunning(OTHER);
        c.setProgressLine("<progress.tool>grep");
        c.appendStreamed("partial");
      },
      frames: [{ type: "reply", conversation_id: OTHER, reply: "done elsewhere" }],
      lines: [],
      progress: "<progress.tool>grep",
      streamed: "partial",
      running: [ACTIVE],
      threadReloads: 1,
    },
    {
      name: "a user message from another client starts a turn in the shown conversation",
      frames: [{ type: "user_message", conversation_id: ACTIVE, text: "from phone" }],
      lines: ["user:from phone"],
      progress: "<progress.thinking>",
      running: [ACTIVE],
      threadReloads: 1,
    },
    {
      name: "a user message for another conversation only marks it running",
      frames: [{ type: "user_message", conversation_id: OTHER, text: "elsewhere" }],
      lines: [],
      progress: "",
      running: [OTHER],
      threadReloads: 1,
    },
    {
      name: "an error frame ends the turn with an error line and no thread reload",
      before: (c) => {
        c.addRunning(ACTIVE);
        c.setProgressLine("<progress.thinking>");
      },
      frames: [{ type: "reply_delta", delta: "x" }, { type: "error", error: "model quota exceeded" }],
      lines: ["error:model quota exceeded"],
      progress: "",
      streamed: "",
      running: [],
      threadReloads: 0,
    },
    {
      name: "a thread message ends the turn and is shown with its role",
      before: (c) => c.addRunning(ACTIVE),
      frames: [
        { type: "thread_message", conversation_id: ACTIVE, role: "user", text: "via discord" },
        { type: "thread_message", conversation_id: ACTIVE, role: "bot" },
      ],
      lines: ["user:via discord", "assistant:"],
      running: [],
      threadReloads: 2,
    },
  ];

  it.each(cases)("$name", (c) => {
    const { chat, deps, dispatch } = setup();
    c.before?.(chat);
    dispatch(...c.frames);
    const got = view(chat);
    if (c.lines) expect(got.lines).toEqual(c.lines);
    if (c.progress !== undefined) expect(got.progress).toBe(c.progress);
    if (c.streamed !== undefined) expect(got.streamed).toBe(c.streamed);
    if (c.running) expect(got.running).toEqual([...c.running].sort());
    if (c.threadReloads !== undefined) expect(deps.reloadThreads).toHaveBeenCalledTimes(c.threadReloads);
  });
});

describe("streaming", () => {
  it("a reply delta touches only the streamed text, never the lines", () => {
    const { chat, dispatch } = setup();
    chat.appendLine({ role: "user", text: "hi" });
    let lineReads = 0;
    let streamReads = 0;
    root(() => {
      createComputed(() => {
        chat.lines();
        lineReads += 1;
      });
      createComputed(() => {
        chat.streamedText();
        streamReads += 1;
      });
    });
    for (const delta of ["a", "b", "c"]) dispatch({ type: "reply_delta", delta });
    expect([lineReads, streamReads]).toEqual([1, 4]);
    expect(chat.streamedText()).toBe("abc");
  });
});

describe("an interrupted turn", () => {
  const interrupt = (chat: ChatState) => {
    for (const id of [ACTIVE, OTHER]) chat.addRunning(id);
    chat.interruptTurns();
  };
  it.each<[string, Frame, string[]]>([
    ["an answer that arrives after all ends it", { type: "reply", conversation_id: ACTIVE, reply: "done" }, [OTHER]],
    ["so does a broadcast answer", { type: "reply_broadcast", conversation_id: OTHER, reply: "done" }, [ACTIVE]],
    ["and an error", { type: "error", error: "failed" }, [OTHER]],
    ["and a message of the thread", { type: "thread_message", conversation_id: OTHER, text: "hi" }, [ACTIVE]],
    ["a new question from another client starts over", { type: "user_message", conversation_id: ACTIVE, text: "again" }, [OTHER]],
    ["a turn that runs again starts over", { type: "turn_status", conversation_id: OTHER, running: true }, [ACTIVE]],
    ["progress of another turn leaves it", { type: "progress", conversation_id: OTHER, text: "x" }, [ACTIVE, OTHER]],
    ["a finished turn status leaves it", { type: "turn_status", conversation_id: ACTIVE, running: false }, [ACTIVE, OTHER]],
  ])("%s", (_name, frame, left) => {
    const { chat, dispatch } = setup();
    interrupt(chat);
    dispatch(frame);
    expect([...chat.interrupted().keys()].sort()).toEqual(left.sort());
  });

  it("a question from another client is what a retry would send", () => {
    const { chat, dispatch } = setup();
    dispatch({ type: "user_message", conversation_id: ACTIVE, text: "from the phone" });
    dispatch({ type: "reply_delta", delta: "Half" });
    chat.interruptTurns();
    expect(chat.interrupted().get(ACTIVE)).toEqual({ question: "from the phone", partial: "Half" });
  });
});

describe("replies", () => {
  it("hands every reply to the reply-arrived rule, with the shown conversation when none is named", () => {
    const { deps, dispatch } = setup();
    dispatch({ type: "reply", reply: "a" }, { type: "reply_broadcast", conversation_id: OTHER, reply: "" });
    expect(deps.onReplyArrived.mock.calls).toEqual([
      ["a", ACTIVE],
      ["", OTHER],
    ]);
  });

  it("switches the intent mode from any conversation's reply and ignores other values", () => {
    const { chat, dispatch } = setup();
    dispatch({ type: "reply", conversation_id: OTHER, reply: "x", intent_mode: "build" });
    expect(chat.intentMode()).toBe("build");
    dispatch({ type: "reply", reply: "y", intent_mode: "weird" });
    expect(chat.intentMode()).toBe("build");
    dispatch({ type: "reply", reply: "z", intent_mode: "chat" });
    expect(chat.intentMode()).toBe("chat");
  });

  it("appends replies and errors to the cached copy of a background conversation", () => {
    const { chat, dispatch } = setup();
    chat.setLocalThread(OTHER, { meta: meta(OTHER, "draft"), lines: [{ role: "user", text: "q" }] });
    dispatch({ type: "reply", conversation_id: OTHER, reply: "a" }, { type: "error", conversation_id: OTHER, error: "e" });
    expect(chat.localThreads().get(OTHER)?.lines.map((l) => l.text)).toEqual(["q", "a", "e"]);
    expect(chat.lines()).toEqual([]);
  });

  it.each([
    ["todo", true],
    ["memo", true],
    ["chat", false],
    ["agent", false],
  ])("reloads the %s tab's data after a reply: %s", (tab, reloads) => {
    const { deps, dispatch } = setup(tab);
    dispatch({ type: "reply", reply: "added a to-do" });
    expect(deps.reloadTabData.mock.calls).toEqual(reloads ? [[tab]] : []);
  });
});

describe("thread metadata and side channels", () => {
  it("merges thread_meta into the listed thread and the cached meta", () => {
    const { chat, dispatch } = setup();
    chat.setThreads([thread("t1", "old"), thread("t2", "keep")]);
    chat.setLocalThread("t1", { meta: meta("t1", "old"), lines: [] });
    dispatch({ type: "thread_meta", thread: { id: "t1", title: "New title", tags: ["work"] } });
    dispatch({ type: "thread_meta", thread: { title: "no id" } });
    expect(chat.threads()).toEqual([{ ...thread("t1", "New title"), tags: ["work"] }, thread("t2", "keep")]);
    expect(chat.localThreads().get("t1")?.meta).toEqual({ ...meta("t1", "New title"), tags: ["work"] });
  });

  it("keeps the Halyard map per conversation", () => {
    const { chat, dispatch } = setup();
    dispatch(
      { type: "halyard_status", conversation_id: ACTIVE, running: true, title: "nightly build" },
      { type: "halyard_status", conversation_id: OTHER, running: true },
      { type: "halyard_status", conversation_id: ACTIVE, running: false },
    );
    expect([...chat.halyard()]).toEqual([[OTHER, ""]]);
  });

  it("notifies for notification and thread_message frames whatever the focus", () => {
    const { deps, dispatch } = setup();
    dispatch(
      { type: "notification", title: "Backup", body: "done" },
      { type: "notification" },
      { type: "thread_message", conversation_id: OTHER, role: "assistant", text: "pinged" },
    );
    expect(deps.notifyAlways.mock.calls).toEqual([
      ["Backup", "done"],
      ["Korvel", ""],
      ["Korvel", "pinged"],
    ]);
  });

  it("relays terminal frames through the agent store and refreshes tasks on exit", () => {
    const { agent, dispatch } = setup();
    dispatch(
      { type: "terminal_data", job_id: "j1", data: "\u001b[32mok\r\n" },
      { type: "terminal_data", job_id: "j1", data: "more", offset: 12 },
      { type: "terminal_exit", job_id: "j1", exit_code: 0, task_id: "t1" },
      { type: "terminal_exit", job_id: "j2" },
    );
    expect(agent.emitTerminalEvent.mock.calls).toEqual([
      [{ kind: "data", jobId: "j1", data: "\u001b[32mok\r\n" }],
      // the chunk's byte offset goes along, so a terminal can drop what its snapshot holds
      [{ kind: "data", jobId: "j1", data: "more", offset: 12 }],
      [{ kind: "exit", jobId: "j1", exitCode: 0 }],
      [{ kind: "exit", jobId: "j2", exitCode: null }],
    ]);
    expect(agent.refreshTasks).toHaveBeenCalledTimes(2);
  });
});

describe("agent events", () => {
  type Refresh = "refreshTasks" | "refreshBriefing" | "refreshConnections";
  const cases: { event: Record<string, unknown>; refreshes: Refresh[]; discussion?: string; project?: string }[] = [
    { event: { type: "task_created", task: { id: "t1", status: "draft" } }, refreshes: ["refreshTasks"], discussion: "t1" },
    { event: { type: "job_finished", job: { task_id: "t2" } }, refreshes: ["refreshTasks"], discussion: "t2" },
    { event: { type: "morning_ready" }, refreshes: ["refreshTasks", "refreshBriefing"] },
    { event: { type: "connection_updated" }, refreshes: ["refreshConnections"] },
    { event: { type: "project_summary_updated", project_connection_id: "p1" }, refreshes: [], project: "p1" },
    { event: { type: "proposal_voted" }, refreshes: [] },
  ];

  it.each(cases)("$event.type refreshes mentions and exactly what it concerns", ({ event, refreshes, discussion, project }) => {
    const { agent, dispatch } = setup();
    dispatch({ type: "agent_event", event });
    expect(agent.refreshMentions).toHaveBeenCalledTimes(1);
    for (const name of ["refreshTasks", "refreshBriefing", "refreshConnections"] as const) {
      expect(agent[name], name).toHaveBeenCalledTimes(refreshes.includes(name) ? 1 : 0);
    }
    expect(agent.refreshDiscussion.mock.calls).toEqual(discussion ? [[discussion]] : []);
    expect(agent.refreshProjectDetail.mock.calls).toEqual(project ? [[project]] : []);
  });

  it("a task that went from running to review is made unseen, bounces and notifies", () => {
    const { agent, deps, dispatch } = setup();
    dispatch(
      { type: "agent_event", event: { type: "task_updated", previous_task_status: "running", task: { id: "t1", status: "review_required" } } },
      { type: "agent_event", event: { type: "task_updated", previous_task_status: "queued", task: { id: "t2", status: "review_required", title: "x" } } },
    );
    expect(agent.markUnseen.mock.calls).toEqual([[{ id: "t1", status: "review_required" }]]);
    expect(deps.bounceDock).toHaveBeenCalledTimes(1);
    expect(deps.notifyAlways.mock.calls).toEqual([["<notify.review_ready_title>", "Korvel", true]]);
  });

  it("a mention bounces the dock and notifies only while unfocused", () => {
    const { deps, dispatch } = setup();
    dispatch(
      { type: "agent_event", event: { type: "mention_created", mention: { title: "PR review", summary: "asked by Ann" } } },
      { type: "agent_event", event: { type: "mention_created" } },
    );
    expect(deps.bounceDock).toHaveBeenCalledTimes(2);
    expect(deps.notifyIfUnfocused.mock.calls).toEqual([["PR review", "asked by Ann"]]);
  });

  it("hands grow imports to the grow store and reloads projects on the Projects tab, ignoring its failure", async () => {
    const { deps, dispatch } = setup("projects");
    const grow = { job_id: "g1", status: "running", total_chunks: 4, done_chunks: 1 };
    dispatch(
      { type: "agent_event", event: { type: "grow_import_update", grow_import: grow } },
      { type: "agent_event", event: { type: "project_summary_updated", project_connection_id: "p1" } },
    );
    expect(deps.handleGrowImport.mock.calls).toEqual([[grow]]);
    expect(deps.reloadProjects).toHaveBeenCalledTimes(1);
    await Promise.resolve();
  });
});
