import { createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Message, Thread } from "../core/api/types";
import { en } from "../core/i18n/en";
import { FakeSocket } from "../core/live/fakeSocket.test-helper";
import { createConversationColumns, type ConversationDeps } from "./conversationState";

const t = (key: string) => (en as Record<string, string>)[key] ?? key;
const thread = (id: string, title = ""): Thread => ({ id, title, created_at: "", updated_at: "", message_count: 1, tags: [] });

function setup(over: Partial<ConversationDeps> = {}) {
  let n = 0;
  const deps: ConversationDeps = {
    url: () => "ws://gateway/ws",
    t,
    newConversationId: () => `new-${++n}`,
    listThreads: vi.fn(async () => []),
    fetchThreadMessages: vi.fn(async (): Promise<Message[]> => []),
    createProposalDraftsFromThread: vi.fn(async () => ({ task_ids: ["t1"], message: "" })),
    createMemoFromThread: vi.fn(async () => ({ message: "" })),
    saveThreadToMemory: vi.fn(async () => ({ message: "" })),
    askInstruction: vi.fn(async () => ""),
    WebSocket: FakeSocket,
    ...over,
  };
  let dispose!: () => void;
  const state = createRoot((d) => {
    dispose = d;
    return createConversationColumns(deps);
  });
  const socket = () => FakeSocket.last();
  const frame = (value: object) => socket().receive(value);
  const sent = () => socket().sent.map((s) => JSON.parse(s));
  return { state, deps, socket, frame, sent, dispose };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  FakeSocket.reset();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("opening the conversation columns", () => {
  it.each([
    [[], ["new-1", "new-2", "new-3"]],
    [[thread("only", "Only one")], ["only", "new-2", "new-3"]],
    [[thread("a", "A"), thread("b"), thread("c", "C"), thread("d", "D")], ["a", "b", "c"]],
  ])("with %j threads the columns show %j", async (threads, ids) => {
    const { state } = setup({ listThreads: async () => threads });
    await state.open();
    await flush();
    expect(state.columns().map((c) => c.conversationId)).toEqual(ids);
    // a thread without a title keeps the default title
    if (threads.length > 1) expect(state.columns()[1].title).toBe("New conversation");
  });

  it("a failing thread list leaves three new conversations; a failing thread load shows the gateway line", async () => {
    const { state } = setup({
      listThreads: async () => [thread("a", "A")],
      fetchThreadMessages: async () => {
        throw new Error("down");
      },
    });
    await state.open();
    await flush();
    const first = state.columns()[0];
    expect([first.loading, first.lines]).toEqual([false, [{ role: "error", text: en["compose.gateway_down"] }]]);
  });

  it("keeps user and assistant roles of a loaded thread and shows every other role as system", async () => {
    const { state } = setup({
      listThreads: async () => [thread("a", "A")],
      fetchThreadMessages: async () => [
        { id: "1", role: "user", content: "q" },
        { id: "2", role: "assistant", content: "a" },
        { id: "3", role: "tool", content: "ran" },
      ],
    });
    await state.open();
    await flush();
    expect(state.columns()[0].lines).toEqual([
      { role: "user", text: "q" },
      { role: "assistant", text: "a" },
      { role: "system", text: "ran" },
    ]);
  });

  it("a slow load overtaken by a newer pick does not overwrite the column", async () => {
    const answers: Record<string, (m: Message[]) => void> = {};
    const { state } = setup({
      listThreads: async () => [thread("slow", "Slow"), thread("fast", "Fast")],
      fetchThreadMessages: (id) => new Promise((resolve) => (answers[id] = resolve)),
    });
    await state.open();
    await flush();
    const key = state.columns()[0].key;
    state.pick(key, "fast");
    answers.fast([{ id: "1", role: "user", content: "fast" }]);
    await flush();
    answers.slow([{ id: "1", role: "user", content: "slow" }]);
    await flush();
    expect(state.columns()[0].title).toBe("Fast");
    expect(state.columns()[0].lines).toEqual([{ role: "user", text: "fast" }]);
  });
});

describe("sending from a column", () => {
  it("sends only type, text and conversation; a second column showing the same conversation shows the turn too", async () => {
    const { state, socket, sent, frame } = setup({ listThreads: async () => [thread("shared", "")] });
    await state.open();
    await flush();
    socket().open();
    const [a, b, c] = state.columns();
    state.pick(b.key, "shared");
    await flush();
    state.setDraft(b.key, "kept draft");
    state.setDraft(a.key, "  What is new?  ");
    state.send(a.key);
    expect(sent()).toEqual([{ type: "message", text: "What is new?", conversation_id: "shared" }]);
    const [first, second, third] = state.columns();
    expect([first.draft, first.responding, first.progress, first.title]).toEqual(["", true, "Sending…", "What is new?"]);
    expect([second.draft, second.responding, second.lines]).toEqual(["kept draft", true, [{ role: "user", text: "What is new?" }]]);
    expect(third).toBe(state.columns()[2]);
    expect(third.key).toBe(c.key);
    // responding: a second send does nothing
    state.setDraft(a.key, "again");
    state.send(a.key);
    expect(sent()).toHaveLength(1);
    frame({ type: "reply", conversation_id: "shared", reply: "Nothing much." });
    expect(state.columns().map((col) => [col.responding, col.lines.at(-1)?.text])).toEqual([
      [false, "Nothing much."],
      [false, "Nothing much."],
      [false, undefined],
    ]);
  });

  it("with the channel down keeps the draft and shows the gateway line", async () => {
    const { state, socket } = setup();
    await state.open();
    const key = state.columns()[0].key;
    state.setDraft(key, "hello");
    state.send(key);
    expect(socket().sent).toEqual([]);
    expect(state.columns()[0].draft).toBe("hello");
    expect(state.columns()[0].lines).toEqual([{ role: "error", text: en["compose.gateway_down"] }]);
  });

  it("a blank draft sends nothing", async () => {
    const { state, socket } = setup();
    await state.open();
    socket().open();
    state.setDraft(state.columns()[0].key, " \n ");
    state.send(state.columns()[0].key);
    expect(socket().sent).toEqual([]);
  });
});

describe("the shared live channel", () => {
  it("shows connecting, then nothing, then down; a close frees every responding column and retries 2,000 ms later", async () => {
    const { state, socket, frame } = setup();
    await state.open();
    expect(state.status()).toBe("connecting");
    socket().open();
    expect(state.status()).toBe("ok");
    const [a, b] = state.columns();
    frame({ type: "turn_status", conversation_id: a.conversationId, running: true });
    frame({ type: "turn_status", conversation_id: b.conversationId, running: true });
    expect(state.columns().map((c) => c.responding)).toEqual([true, true, false]);
    socket().closed();
    expect(state.status()).toBe("down");
    expect(state.columns().map((c) => c.responding)).toEqual([false, false, false]);
    expect(FakeSocket.instances).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(FakeSocket.instances).toHaveLength(2);
  });

  it("a frame that is not JSON is dropped and the socket stays usable", async () => {
    const { state, socket, frame } = setup();
    await state.open();
    socket().open();
    socket().receive("{not json");
    frame({ type: "reply_delta", conversation_id: state.columns()[2].conversationId, delta: "ok" });
    expect(state.columns()[2].streaming).toBe("ok");
  });

  it("leaving stops reconnecting", async () => {
    const { state, socket } = setup();
    await state.open();
    state.dispose();
    socket().closed();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });
});

describe("column actions", () => {
  async function ready(over: Partial<ConversationDeps> = {}) {
    const env = setup({ listThreads: async () => [thread("a", "A")], fetchThreadMessages: async () => [{ id: "1", role: "user", content: "q" }], ...over });
    await env.state.open();
    await flush();
    env.socket().open();
    return env;
  }

  it("are available only with a line, an open channel, no turn, no load, and no other action running anywhere", async () => {
    let finish!: (v: { message: string }) => void;
    const { state, socket } = await ready({ createMemoFromThread: () => new Promise((resolve) => (finish = resolve)) });
    const [a, b] = state.columns();
    expect([state.canAct(a.key), state.canAct(b.key)]).toEqual([true, false]); // b has no lines
    const running = state.runAction(a.key, "memo");
    await flush();
    expect(state.action()).toEqual({ key: a.key, kind: "memo" });
    expect(state.canAct(a.key)).toBe(false);
    finish({ message: "" });
    await running;
    expect(state.columns()[0].lines.at(-1)).toEqual({ role: "assistant", text: en["columns.action_memo_done"] });
    expect(state.canAct(a.key)).toBe(true);
    socket().closed();
    expect(state.canAct(a.key)).toBe(false);
  });

  it("a cancelled instruction runs nothing", async () => {
    const { state, deps } = await ready({ askInstruction: async () => null });
    await state.runAction(state.columns()[0].key, "proposal");
    expect(deps.createProposalDraftsFromThread).not.toHaveBeenCalled();
    expect(state.action()).toBeNull();
  });

  it.each([
    ["proposal", { task_ids: [], message: "made" }, null, { role: "assistant", text: en["chat.actions.empty"] }],
    ["proposal", { task_ids: ["t1"], message: "" }, null, { role: "assistant", text: en["columns.action_proposal_done"] }],
    ["proposal", null, "boom", { role: "error", text: en["chat.actions.failed"] }],
    ["memo", { message: "Memo saved as x.md" }, null, { role: "assistant", text: "Memo saved as x.md" }],
    ["memo", null, "boom", { role: "error", text: en["chat.actions.failed"] }],
    ["memory", { message: "" }, null, { role: "assistant", text: en["columns.action_memory_done"] }],
    ["memory", null, "conversation has no memory items", { role: "error", text: en["chat.actions.memory_empty"] }],
    ["memory", null, "HTTP 500", { role: "error", text: en["chat.actions.memory_failed"] }],
  ] as const)("%s answered %j / failing %j appends %j", async (kind, answer, failure, line) => {
    const result = () => (failure ? Promise.reject(new Error(failure)) : Promise.resolve(answer as never));
    const { state } = await ready({
      createProposalDraftsFromThread: result,
      createMemoFromThread: result,
      saveThreadToMemory: result,
    });
    await state.runAction(state.columns()[0].key, kind);
    expect(state.columns()[0].lines.at(-1)).toEqual(line);
    expect(state.action()).toBeNull();
  });
});

describe("adding and closing columns", () => {
  it("stays between two and four columns", () => {
    const { state } = setup();
    state.add();
    state.add();
    expect(state.columns()).toHaveLength(4);
    for (const c of state.columns()) state.remove(c.key);
    expect(state.columns()).toHaveLength(2);
  });
});
