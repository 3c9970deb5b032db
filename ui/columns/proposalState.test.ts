import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AgentTask } from "../core/api/types";
import { FakeSocket } from "../core/live/fakeSocket.test-helper";
import { createProposalColumns, type ProposalDeps } from "./proposalState";

const task = (id: string, status: string, runner_job: string | null = null): AgentTask =>
  ({ id, status, runner_job, title: id, type: "task", description: "", project: "", source: {} }) as AgentTask;

function setup(initial: AgentTask[], over: Partial<ProposalDeps> = {}) {
  const [tasks, setTasks] = createSignal<readonly AgentTask[]>(initial);
  const checks: { jobId: string; answer: (alive: boolean) => void; fail: () => void }[] = [];
  const deps: ProposalDeps = {
    url: () => "ws://gateway/ws",
    tasks,
    refreshTasks: vi.fn(async () => {}),
    loadDiscussion: vi.fn(async () => {}),
    refreshDiscussion: vi.fn(async () => {}),
    sendDiscussion: vi.fn(async () => {}),
    discussionPending: () => false,
    emitTerminalEvent: vi.fn(),
    terminalAlive: (jobId) =>
      new Promise((resolve, reject) => checks.push({ jobId, answer: resolve, fail: () => reject(new Error("down")) })),
    WebSocket: FakeSocket,
    ...over,
  };
  let dispose!: () => void;
  const state = createRoot((d) => {
    dispose = d;
    return createProposalColumns(deps);
  });
  return { state, deps, setTasks, checks, dispose, frame: (f: object) => FakeSocket.last().receive(f) };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  FakeSocket.reset();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("opening the proposal columns", () => {
  it("refreshes the tasks, shows the first three proposals with live ones first, loads their discussions, then connects", async () => {
    const order: string[] = [];
    const { state, deps } = setup(
      [task("d1", "draft"), task("c1", "completed"), task("r1", "running", "j1"), task("a1", "approval_required"), task("q1", "queued")],
      { refreshTasks: vi.fn(async () => void order.push("refresh")) },
    );
    await state.open();
    order.push(FakeSocket.instances.length ? "connected" : "not yet");
    await flush();
    expect(order).toEqual(["refresh", "connected"]);
    expect(state.columns().map((c) => c.taskId)).toEqual(["r1", "d1", "a1"]);
    expect(vi.mocked(deps.loadDiscussion).mock.calls.map((c) => c[0])).toEqual(["r1", "d1", "a1"]);
    expect(state.columns().every((c) => !c.loading)).toBe(true);
  });
});

describe("terminal liveness", () => {
  it("a running task is live at once; a task in review asks its terminal; other statuses ask nothing", async () => {
    const { state, checks } = setup([task("r", "running", "j1"), task("v", "review_required", "j2"), task("d", "draft", "j3")]);
    await state.open();
    await flush();
    expect(state.alive()).toEqual({ j1: true });
    expect(checks.map((c) => c.jobId)).toEqual(["j2"]);
    checks[0].answer(true);
    await flush();
    expect(state.live(state.taskOf("v"))).toBe(true);
    expect(state.proposals().map((t) => t.id)).toEqual(["r", "v", "d"]);
  });

  it("drops a late answer: an exit frame, or a newer check, knows better", async () => {
    const { state, checks, setTasks, frame } = setup([task("v", "review_required", "j2"), task("x", "draft")]);
    await state.open();
    await flush();
    // the terminal exits while the check is on its way
    frame({ type: "terminal_exit", job_id: "j2", task_id: "v" });
    checks[0].answer(true);
    await flush();
    expect(state.alive()).toEqual({ j2: false });

    // the shown tasks change: the newer check's answer wins whatever the order
    setTasks([task("v", "review_required", "j2"), task("x", "review_required", "j9")]);
    await flush();
    setTasks([task("v", "review_required", "j2"), task("x", "draft")]);
    await flush();
    const [older, , newer] = checks.slice(1);
    expect([older.jobId, newer.jobId]).toEqual(["j2", "j2"]);
    newer.answer(false);
    older.answer(true);
    await flush();
    expect(state.alive().j2).toBe(false);
  });

  it("a failed check marks the terminal not alive", async () => {
    const { state, checks } = setup([task("v", "review_required", "j2")]);
    state.alive();
    await state.open();
    await flush();
    checks[0].fail();
    await flush();
    expect(state.alive()).toEqual({ j2: false });
  });
});

describe("frames in the proposal columns", () => {
  it("relays terminal output, marks jobs, and refreshes the tasks and the discussions concerned", async () => {
    const { state, deps, frame } = setup([task("a", "draft"), task("b", "draft")]);
    await state.open();
    await flush();
    frame({ type: "terminal_data", job_id: "j7", data: "hi", offset: 3 });
    expect(state.alive().j7).toBe(true);
    expect(deps.emitTerminalEvent).toHaveBeenCalledWith({ kind: "data", jobId: "j7", data: "hi", offset: 3 });
    frame({ type: "terminal_exit", job_id: "j7" });
    expect(state.alive().j7).toBe(false);
    expect(deps.emitTerminalEvent).toHaveBeenLastCalledWith({ kind: "exit", jobId: "j7", exitCode: null });
    expect(deps.refreshTasks).toHaveBeenCalledTimes(2); // open + exit
    expect(vi.mocked(deps.refreshDiscussion).mock.calls.map((c) => c[0])).toEqual(["a", "b"]);
    frame({ type: "agent_event", event: { type: "task_updated", task: { id: "b" } } });
    expect(vi.mocked(deps.refreshDiscussion).mock.calls.map((c) => c[0])).toEqual(["a", "b", "b"]);
    frame({ type: "reply", conversation_id: "c", reply: "x" });
    expect(deps.refreshTasks).toHaveBeenCalledTimes(3);
  });
});

describe("choosing and discussing", () => {
  it("sends the trimmed draft once, only with a task and no send pending", async () => {
    let pending = false;
    const { state, deps } = setup([task("a", "draft")], { discussionPending: () => pending });
    await state.open();
    await flush();
    const [first, second] = state.columns();
    state.setDraft(first.key, "  please split it  ");
    await state.send(first.key);
    expect(deps.sendDiscussion).toHaveBeenCalledWith("a", "please split it");
    expect(state.columns()[0].draft).toBe("");
    pending = true;
    state.setDraft(first.key, "more");
    await state.send(first.key);
    state.setDraft(second.key, "no task here");
    await state.send(second.key);
    expect(deps.sendDiscussion).toHaveBeenCalledTimes(1);
    expect(state.columns()[0].draft).toBe("more");
  });

  it("choosing nothing empties the column", async () => {
    const { state } = setup([task("a", "draft")]);
    await state.open();
    await flush();
    const key = state.columns()[0].key;
    state.setDraft(key, "x");
    await state.choose(key, null);
    expect(state.columns()[0]).toMatchObject({ taskId: null, draft: "", loading: false });
  });
});
