import { describe, expect, it } from "vitest";
import { en } from "../core/i18n/en";
import type { Frame } from "../core/live/frames";
import {
  applyConversationFrame,
  clearResponding,
  titleFromText,
  type ConversationColumn,
} from "./conversationDispatch";
import { proposalFrameEffects } from "./proposalDispatch";

const t = (key: string) => (en as Record<string, string>)[key] ?? key;

function column(over: Partial<ConversationColumn> = {}): ConversationColumn {
  return {
    key: 1,
    conversationId: "c1",
    title: "New conversation",
    lines: [],
    draft: "",
    streaming: "",
    progress: "",
    responding: false,
    loading: false,
    ...over,
  };
}

describe("conversation columns: one frame, one column", () => {
  const busy = column({ responding: true, progress: "Thinking…", streaming: "partial", lines: [{ role: "user", text: "hi" }] });
  const cases: { name: string; frame: Frame; before?: ConversationColumn; after: Partial<ConversationColumn> }[] = [
    { name: "thinking", frame: { type: "thinking", conversation_id: "c1" }, after: { progress: "Thinking…" } },
    { name: "progress code", frame: { type: "progress", conversation_id: "c1", text: "tool:web_search" }, after: { progress: "Running tool: web_search" } },
    { name: "progress text", frame: { type: "progress", conversation_id: "c1", text: "Reading files" }, after: { progress: "Reading files" } },
    { name: "build progress", frame: { type: "build_progress", conversation_id: "c1", text: "compiling" }, after: { progress: "build: compiling" } },
    {
      name: "reply delta",
      frame: { type: "reply_delta", conversation_id: "c1", delta: " more" },
      before: busy,
      after: { streaming: "partial more", progress: "" },
    },
    { name: "reply clear", frame: { type: "reply_clear", conversation_id: "c1" }, before: busy, after: { streaming: "" } },
    { name: "turn started", frame: { type: "turn_status", conversation_id: "c1", running: true }, after: { responding: true } },
    { name: "turn ended", frame: { type: "turn_status", conversation_id: "c1", running: false }, before: busy, after: { responding: false } },
    {
      name: "user message from elsewhere",
      frame: { type: "user_message", conversation_id: "c1", text: "from phone" },
      after: { responding: true, progress: "Thinking…", lines: [{ role: "user", text: "from phone" }] },
    },
    {
      name: "reply",
      frame: { type: "reply", conversation_id: "c1", reply: "Done.", text: "hi" },
      before: busy,
      after: { responding: false, progress: "", streaming: "", lines: [...busy.lines, { role: "assistant", text: "Done." }], title: "hi" },
    },
    {
      name: "empty reply broadcast",
      frame: { type: "reply_broadcast", conversation_id: "c1", reply: "" },
      after: { lines: [{ role: "assistant", text: "(no response)" }] },
    },
    {
      name: "thread message from the user",
      frame: { type: "thread_message", conversation_id: "c1", role: "user", text: "via Discord" },
      before: busy,
      after: { responding: false, progress: "", streaming: "", lines: [...busy.lines, { role: "user", text: "via Discord" }] },
    },
    {
      name: "thread message from anyone else",
      frame: { type: "thread_message", conversation_id: "c1", role: "tool" },
      after: { lines: [{ role: "assistant", text: "" }] },
    },
    {
      name: "error",
      frame: { type: "error", conversation_id: "c1", error: "model offline" },
      before: busy,
      after: { responding: false, progress: "", streaming: "", lines: [...busy.lines, { role: "error", text: "model offline" }] },
    },
  ];

  it.each(cases)("$name", ({ frame, before, after }) => {
    const start = before ?? column();
    const [next] = applyConversationFrame([start], frame, t);
    expect(next).toEqual({ ...start, ...after });
  });

  it.each<Frame>([
    { type: "reply", conversation_id: "other", reply: "x" },
    { type: "reply", reply: "x" }, // no conversation named
    { type: "halyard_status", conversation_id: "c1", running: true },
    { type: "notification", conversation_id: "c1", title: "t" },
    { type: "terminal_data", conversation_id: "c1", job_id: "j" },
  ])("ignores %j", (frame) => {
    const columns = [column()];
    expect(applyConversationFrame(columns, frame, t)).toBe(columns);
  });

  it("a conversation shown in two columns gets the frame in both; other columns stay the same objects", () => {
    const columns = [column({ key: 1 }), column({ key: 2, conversationId: "c2" }), column({ key: 3 })];
    const next = applyConversationFrame(columns, { type: "reply_delta", conversation_id: "c1", delta: "Hi" }, t);
    expect(next.map((c) => c.streaming)).toEqual(["Hi", "", "Hi"]);
    expect(next[1]).toBe(columns[1]);
  });

  it("closing the channel frees every responding column", () => {
    const columns = [column({ responding: true }), column({ key: 2 }), column({ key: 3, responding: true })];
    expect(clearResponding(columns).map((c) => c.responding)).toEqual([false, false, false]);
    const idle = [column()];
    expect(clearResponding(idle)).toBe(idle);
  });
});

describe("automatic column title", () => {
  it.each([
    ["short text", "short text"],
    ["  spaced \n\t out  text ", "spaced out text"],
    ["exactly twenty-four char", "exactly twenty-four char"],
    ["a reply text of thirty chars!!", "a reply text of thirty c…"],
    ["あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ", "あいうえおかきくけこさしすせそたちつてとなにぬね…"],
    ["a".repeat(23) + "😀b", "a".repeat(23) + "😀…"], // characters, not UTF-16 units: the emoji is not split
    ["   ", ""],
  ])("%j gives %j", (text, title) => {
    expect(titleFromText(text)).toBe(title);
  });

  it("only a column with the default title takes one; an empty text leaves it", () => {
    const reply = (c: ConversationColumn, text: string) =>
      applyConversationFrame([c], { type: "reply", conversation_id: "c1", reply: "ok", text }, t)[0].title;
    expect(reply(column(), "a reply text of thirty chars!!")).toBe("a reply text of thirty c…");
    expect(reply(column({ title: "Loaded thread" }), "anything")).toBe("Loaded thread");
    expect(reply(column(), "")).toBe("New conversation");
  });
});

describe("proposal columns: effects of a frame", () => {
  const shown = ["t1", "t2", "", "t1"];
  it.each<{ name: string; frame: Frame; effects: unknown[] }>([
    {
      name: "terminal output marks the job alive and is relayed with its offset",
      frame: { type: "terminal_data", job_id: "j1", data: "out", offset: 40 },
      effects: [
        { kind: "alive", jobId: "j1", alive: true },
        { kind: "relay", event: { kind: "data", jobId: "j1", data: "out", offset: 40 } },
      ],
    },
    {
      name: "terminal exit of a task",
      frame: { type: "terminal_exit", job_id: "j1", exit_code: 0, task_id: "t9" },
      effects: [
        { kind: "alive", jobId: "j1", alive: false },
        { kind: "relay", event: { kind: "exit", jobId: "j1", exitCode: 0 } },
        { kind: "refreshTasks" },
        { kind: "refreshDiscussion", taskId: "t9" },
      ],
    },
    {
      name: "terminal exit without a task refreshes every shown discussion once",
      frame: { type: "terminal_exit", job_id: "j1" },
      effects: [
        { kind: "alive", jobId: "j1", alive: false },
        { kind: "relay", event: { kind: "exit", jobId: "j1", exitCode: null } },
        { kind: "refreshTasks" },
        { kind: "refreshDiscussion", taskId: "t1" },
        { kind: "refreshDiscussion", taskId: "t2" },
      ],
    },
    {
      name: "task event",
      frame: { type: "agent_event", event: { type: "task_updated", task: { id: "t2" } } },
      effects: [{ kind: "refreshTasks" }, { kind: "refreshDiscussion", taskId: "t2" }],
    },
    {
      name: "job event names its task",
      frame: { type: "agent_event", event: { type: "job_finished", job: { task_id: "t5" } } },
      effects: [{ kind: "refreshTasks" }, { kind: "refreshDiscussion", taskId: "t5" }],
    },
    {
      name: "job event without a task",
      frame: { type: "agent_event", event: { type: "job_started" } },
      effects: [{ kind: "refreshTasks" }, { kind: "refreshDiscussion", taskId: "t1" }, { kind: "refreshDiscussion", taskId: "t2" }],
    },
    { name: "other agent events", frame: { type: "agent_event", event: { type: "morning_ready" } }, effects: [] },
    { name: "agent event without an event", frame: { type: "agent_event" }, effects: [] },
    { name: "chat frames", frame: { type: "reply", conversation_id: "c1", reply: "x" }, effects: [] },
  ])("$name", ({ frame, effects }) => {
    expect(proposalFrameEffects(frame, shown)).toEqual(effects);
  });
});
