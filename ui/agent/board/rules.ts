// Pure rules of the task board and the proposal request form: which group a
// task sits in, what a row and the briefing heading say, which projects can be
// targeted, and how the runner selects narrow each other.
import type { AgentTask, Briefing, Connection } from "../../core/api";
import { RUNNER_MODELS, RUNNER_PROVIDERS, effortLevels } from "../../core/runnerChoices";

export type GroupKey = "attention" | "progress" | "hold" | "done";

/** Board groups in display order, with the statuses each one gathers. */
export const BOARD_GROUPS: ReadonlyArray<{ key: GroupKey; statuses: readonly string[] }> = [
  { key: "attention", statuses: ["draft", "approval_required", "review_required"] },
  { key: "progress", statuses: ["queued", "running"] },
  { key: "hold", statuses: ["blocked"] },
  { key: "done", statuses: ["completed"] },
];

/** Statuses that leave the board and the briefing list. */
export const CLOSED_STATUSES: readonly string[] = ["rejected", "cancelled"];

export interface TaskGroup {
  key: GroupKey;
  tasks: AgentTask[];
}

/** The non-empty groups in display order; tasks keep the gateway's order; closed and unknown statuses are left out. */
export function groupTasks(tasks: readonly AgentTask[]): TaskGroup[] {
  return BOARD_GROUPS.map(({ key, statuses }) => ({ key, tasks: tasks.filter((task) => statuses.includes(task.status)) })).filter(
    (group) => group.tasks.length > 0,
  );
}

type Lookup = (key: string) => string;

/** The dictionary text of `key`, or `raw` when the dictionary has none (lookup answers the key itself then). */
export function labelOr(t: Lookup, key: string, raw: string): string {
  const text = t(key);
  return text === key ? raw : text;
}

export const statusLabel = (t: Lookup, status: string) => labelOr(t, `agent.status.${status}`, status);
export const kindLabel = (t: Lookup, type: string) => labelOr(t, `pm.kind.${type}`, type);

/** What a row names as the task's subject: its skill, else its project, else the general label. */
export function subjectOf(task: Pick<AgentTask, "project" | "source">, general: string): string {
  return task.source?.skill || task.project || general;
}

/** A date as the local "YYYY-MM-DD" text. */
export function localDateKey(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

const DATE_ID = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * The briefing's heading: "today" for today's local date, "for M/D" for any
 * other date (no leading zeros; English puts the date after the words,
 * Japanese before), the plain label for an id that is not a date.
 */
export function briefingHeading(id: string, today: Date, language: string, t: Lookup): string {
  if (id === localDateKey(today)) return t("agent.briefing_today");
  const match = DATE_ID.exec(id);
  if (!match) return t("agent.briefing");
  const date = `${Number(match[2])}/${Number(match[3])}`;
  const words = t("board.briefing_for");
  return language === "ja" ? `${date}${words}` : `${words} ${date}`;
}

/** The briefing's tasks in its own order: only those still listed and neither rejected nor cancelled. */
export function briefingTasks(briefing: Briefing | null | undefined, tasks: readonly AgentTask[]): AgentTask[] {
  if (!briefing) return [];
  const byId = new Map(tasks.map((task) => [task.id, task]));
  const ids = Array.isArray(briefing.task_ids) ? briefing.task_ids : [];
  return ids.flatMap((id) => {
    const task = byId.get(id);
    return task && !CLOSED_STATUSES.includes(task.status) ? [task] : [];
  });
}

/** Whether the briefing block is shown: a briefing with a summary or at least one task to open. */
export function showBriefing(briefing: Briefing | null | undefined, tasks: readonly AgentTask[]): boolean {
  return !!briefing && (!!briefing.summary?.trim() || briefingTasks(briefing, tasks).length > 0);
}

// ---- target project ----

export interface TargetChoice {
  id: string;
  label: string;
}

/** Local projects a request may target: connected ones only, in the gateway's order. */
export function eligibleTargets(connections: readonly Connection[]): TargetChoice[] {
  return connections
    .filter((connection) => connection.provider === "local_project" && connection.status === "connected")
    .map((connection) => ({ id: connection.id, label: connection.label || connection.meta?.path || connection.id }));
}

/**
 * The target select's value: the user's pick once there is one, else the
 * origin project; either only while it is still a connected project, else
 * "" (all projects).
 */
export function targetValue(pick: { value: string; picked: boolean }, origin: string | null, targets: readonly TargetChoice[]): string {
  const wanted = pick.picked ? pick.value : origin ?? "";
  return targets.some((target) => target.id === wanted) ? wanted : "";
}

// ---- runner: provider, model, effort ----

export interface RunnerChoice {
  value: string;
  label: string;
}

export { RUNNER_PROVIDERS };
/** Model choices per provider; the empty value is the provider's default. */
export const MODEL_CHOICES = RUNNER_MODELS;

/** Model choices for a provider; a model that is set but not listed (a default from settings) is offered as itself. */
export function modelChoices(provider: string, current = ""): RunnerChoice[] {
  const listed = [...(MODEL_CHOICES[provider] ?? [])];
  if (current && !listed.some((choice) => choice.value === current)) listed.push({ value: current, label: current });
  return listed;
}

/** Effort levels offered for a provider and model (after the empty "default" choice). */
export const effortChoices = (provider: string, model: string): string[] => effortLevels(provider, model);

export interface RunnerPick {
  provider: string;
  model: string;
  effort: string;
}

/** A new provider starts from its default model and effort. */
export function chooseProvider(_pick: RunnerPick, provider: string): RunnerPick {
  return { provider, model: "", effort: "" };
}

/** A new model keeps the effort only when that model still offers it. */
export function chooseModel(pick: RunnerPick, model: string): RunnerPick {
  return { ...pick, model, effort: effortChoices(pick.provider, model).includes(pick.effort) ? pick.effort : "" };
}

export function chooseEffort(pick: RunnerPick, effort: string): RunnerPick {
  return { ...pick, effort: effort === "" || effortChoices(pick.provider, pick.model).includes(effort) ? effort : "" };
}

/** The selects' starting point from the agent settings. */
export function runnerFromSettings(settings: { default_provider?: string; default_model?: string; default_effort?: string }): RunnerPick {
  const base: RunnerPick = { provider: settings.default_provider || RUNNER_PROVIDERS[0].value, model: "", effort: "" };
  return chooseEffort(chooseModel(base, settings.default_model ?? ""), settings.default_effort ?? "");
}

/**
 * The pick as shown, given the providers that are available: an unavailable
 * provider gives way to the first available one with default model and
 * effort. With none available the pick is kept (the selects are not shown).
 */
export function settleRunner(pick: RunnerPick, available: readonly string[]): RunnerPick {
  if (available.length === 0 || available.includes(pick.provider)) return pick;
  return { provider: available[0], model: "", effort: "" };
}

/** Providers that can run, in offer order. */
export function availableProviders(isAvailable: (provider: string) => boolean): string[] {
  return RUNNER_PROVIDERS.map((choice) => choice.value).filter(isAvailable);
}
