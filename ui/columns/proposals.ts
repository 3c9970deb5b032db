// Which tasks the proposal columns offer, which of them are live, and the
// terminal liveness check of the shown tasks.
import type { AgentTask } from "../core/api/types";

export const ELIGIBLE_STATUSES: ReadonlySet<string> = new Set([
  "draft",
  "approval_required",
  "queued",
  "blocked",
  "review_required",
  "running",
]);

export type AliveMap = Readonly<Record<string, boolean>>;

/** A task is live while it has a run and either runs or its job's terminal is marked alive. */
export function isLive(task: Pick<AgentTask, "status" | "runner_job">, alive: AliveMap): boolean {
  if (!task.runner_job) return false;
  return task.status === "running" || alive[task.runner_job] === true;
}

/** The eligible tasks, the live ones first, each group in the store's order. */
export function proposalList<T extends Pick<AgentTask, "status" | "runner_job">>(tasks: readonly T[], alive: AliveMap): T[] {
  const eligible = tasks.filter((task) => ELIGIBLE_STATUSES.has(task.status));
  return [...eligible.filter((task) => isLive(task, alive)), ...eligible.filter((task) => !isLive(task, alive))];
}

export interface LivenessPlan {
  /** Jobs of running tasks: alive without asking. */
  alive: string[];
  /** Jobs of tasks in review: alive only when their terminal says so. */
  ask: string[];
}

/** What the liveness check does for the shown tasks; other statuses leave the marks as they are. */
export function livenessPlan(shown: ReadonlyArray<Pick<AgentTask, "status" | "runner_job"> | undefined>): LivenessPlan {
  const plan: LivenessPlan = { alive: [], ask: [] };
  for (const task of shown) {
    if (!task?.runner_job) continue;
    if (task.status === "running") {
      if (!plan.alive.includes(task.runner_job)) plan.alive.push(task.runner_job);
    } else if (task.status === "review_required") {
      if (!plan.ask.includes(task.runner_job)) plan.ask.push(task.runner_job);
    }
  }
  return plan;
}
