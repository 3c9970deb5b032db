// State of the proposal columns: which task each column shows, which runs'
// terminals are alive, and the view's own live channel.
import { createEffect, createMemo, createSignal, on } from "solid-js";
import type { AgentTask } from "../core/api/types";
import type { FrameHandlerTable } from "../core/live/frames";
import { createLiveChannel, type SocketConstructor, type Timers } from "../core/live/liveChannel";
import type { TerminalFeedEvent } from "../core/terminal/terminalFeed";
import { INITIAL_COLUMNS, MAX_COLUMNS, MIN_COLUMNS } from "./keys";
import { proposalFrameEffects } from "./proposalDispatch";
import { isLive, livenessPlan, proposalList, type AliveMap } from "./proposals";

export interface ProposalColumn {
  key: number;
  taskId: string | null;
  draft: string;
  loading: boolean;
}

export interface ProposalDeps {
  url: () => string;
  tasks: () => readonly AgentTask[];
  refreshTasks(): Promise<unknown>;
  loadDiscussion(taskId: string): Promise<unknown>;
  refreshDiscussion(taskId: string): Promise<unknown>;
  sendDiscussion(taskId: string, text: string): Promise<unknown>;
  discussionPending(taskId: string): boolean;
  emitTerminalEvent(event: TerminalFeedEvent): void;
  /** Whether the job's terminal session is still open. */
  terminalAlive(jobId: string): Promise<boolean>;
  WebSocket?: SocketConstructor;
  timers?: Timers;
}

const quiet = (run: () => unknown) => {
  try {
    void Promise.resolve(run()).catch(() => {});
  } catch {
    // refreshes triggered by frames ignore their failures
  }
};

/** Must be created inside a reactive owner (the view): the liveness check is an effect. */
export function createProposalColumns(deps: ProposalDeps) {
  let nextKey = 1;
  const fresh = (): ProposalColumn => ({ key: nextKey++, taskId: null, draft: "", loading: false });
  const [columns, setColumns] = createSignal<readonly ProposalColumn[]>(Array.from({ length: INITIAL_COLUMNS }, fresh));
  const [alive, setAlive] = createSignal<AliveMap>({});
  // Each mark of a job (a frame or a check) outdates the checks still in flight for it.
  const marks = new Map<string, number>();
  let markSeq = 0;

  const find = (key: number) => columns().find((c) => c.key === key);
  const patch = (key: number, change: Partial<ProposalColumn>) =>
    setColumns((list) => list.map((c) => (c.key === key ? { ...c, ...change } : c)));
  const taskOf = (id: string | null) => (id ? deps.tasks().find((task) => task.id === id) : undefined);
  const proposals = createMemo(() => proposalList(deps.tasks(), alive()));
  const live = (task: AgentTask | undefined) => !!task && isLive(task, alive());
  const shownTaskIds = () => columns().map((c) => c.taskId ?? "");

  function markAlive(jobId: string, value: boolean): void {
    if (!jobId) return;
    marks.set(jobId, ++markSeq);
    if (alive()[jobId] !== value) setAlive((map) => ({ ...map, [jobId]: value }));
  }

  const handlers: FrameHandlerTable = {};
  for (const type of ["terminal_data", "terminal_exit", "agent_event"]) {
    handlers[type] = (frame) => {
      for (const effect of proposalFrameEffects(frame, shownTaskIds())) {
        if (effect.kind === "alive") markAlive(effect.jobId, effect.alive);
        else if (effect.kind === "relay") deps.emitTerminalEvent(effect.event);
        else if (effect.kind === "refreshTasks") quiet(deps.refreshTasks);
        else quiet(() => deps.refreshDiscussion(effect.taskId));
      }
    };
  }
  const channel = createLiveChannel({ url: deps.url, handlers, WebSocket: deps.WebSocket, timers: deps.timers });

  // The liveness check, rerun when the shown tasks (or their status or job) change.
  const shownSignature = createMemo(() =>
    columns()
      .map((c) => {
        const task = taskOf(c.taskId);
        return task ? `${task.id}\u0000${task.status}\u0000${task.runner_job ?? ""}` : "";
      })
      .join("\u0001"),
  );
  createEffect(
    on(shownSignature, () => {
      const plan = livenessPlan(columns().map((c) => taskOf(c.taskId)));
      for (const jobId of plan.alive) markAlive(jobId, true);
      for (const jobId of plan.ask) {
        const mine = ++markSeq;
        marks.set(jobId, mine);
        deps
          .terminalAlive(jobId)
          .catch(() => false)
          .then((value) => {
            // A later check or frame about this job knows better.
            if (marks.get(jobId) !== mine) return;
            if (alive()[jobId] !== value) setAlive((map) => ({ ...map, [jobId]: value }));
          });
      }
    }),
  );

  async function choose(key: number, taskId: string | null): Promise<void> {
    if (!find(key)) return;
    if (taskId === null) {
      patch(key, { taskId: null, draft: "", loading: false });
      return;
    }
    patch(key, { taskId, loading: true });
    try {
      await deps.loadDiscussion(taskId);
    } catch {
      // the store keeps the failure with the discussion
    }
    if (find(key)?.taskId === taskId) patch(key, { draft: "", loading: false });
  }

  async function open(): Promise<void> {
    try {
      await deps.refreshTasks();
    } catch {
      // the list the store holds is used
    }
    // All first picks in one change, so the liveness check runs once for them.
    const first = proposals().slice(0, INITIAL_COLUMNS);
    const picked = columns().map((c, i) => (first[i] && c.taskId === null ? { ...c, taskId: first[i].id, loading: true } : c));
    setColumns(picked);
    for (const column of picked) {
      if (!column.loading || !column.taskId) continue;
      const taskId = column.taskId;
      void deps
        .loadDiscussion(taskId)
        .catch(() => {})
        .then(() => {
          if (find(column.key)?.taskId === taskId) patch(column.key, { loading: false });
        });
    }
    channel.connect();
  }

  async function send(key: number): Promise<void> {
    const column = find(key);
    if (!column || !column.taskId) return;
    const text = column.draft.trim();
    if (text === "" || deps.discussionPending(column.taskId)) return;
    patch(key, { draft: "" });
    await deps.sendDiscussion(column.taskId, text);
  }

  return {
    columns,
    proposals,
    alive,
    taskOf,
    live,
    choose,
    open,
    send,
    setDraft: (key: number, draft: string) => patch(key, { draft }),
    add: () => {
      if (columns().length < MAX_COLUMNS) setColumns((list) => [...list, fresh()]);
    },
    remove: (key: number) => {
      if (columns().length > MIN_COLUMNS) setColumns((list) => list.filter((c) => c.key !== key));
    },
    dispose: () => channel.dispose(),
    channel,
  };
}

export type ProposalColumnsState = ReturnType<typeof createProposalColumns>;
