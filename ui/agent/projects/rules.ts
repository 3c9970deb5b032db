// Pure rules of the Projects tab: list order, the project view's tabs, whether
// a summary exists, and how a run of the project is titled.
import type { ProjectDetail, RunnerJob } from "../../core/api/types";

export const PROJECT_TABS = ["overview", "work", "sources", "memory"] as const;
export type ProjectTab = (typeof PROJECT_TABS)[number];

export function normaliseTab(value: string | null | undefined): ProjectTab {
  return (PROJECT_TABS as readonly string[]).includes(value ?? "") ? (value as ProjectTab) : "overview";
}

/**
 * The list after moving the item at `from` to position `to` (the others
 * shift); null when nothing changes (same place, or an index outside the list).
 */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] | null {
  if (from === to || from < 0 || to < 0 || from >= items.length || to >= items.length) return null;
  const next = items.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved as T);
  return next;
}

/** The move a keyboard shortcut asks for on a focused row: one place up or down. */
export function keyboardMove(key: string, altKey: boolean, index: number, length: number): number | null {
  if (!altKey) return null;
  if (key === "ArrowUp" && index > 0) return index - 1;
  if (key === "ArrowDown" && index < length - 1) return index + 1;
  return null;
}

export function hasSummary(project: Pick<ProjectDetail, "summary"> | null | undefined): boolean {
  const summary = project?.summary;
  if (!summary) return false;
  return (
    (summary.overview ?? "").trim() !== "" ||
    (summary.recent_flow ?? []).length > 0 ||
    (summary.recent_conversations ?? []).length > 0
  );
}

/** References a project view can open. */
export const OPENABLE_REFS = ["agentTask", "conversation", "memo"] as const;

export function canOpenRef(refType: string): boolean {
  return (OPENABLE_REFS as readonly string[]).includes(refType);
}

/** The first non-empty line of a text, trimmed. */
export function firstLine(text: string | null | undefined): string {
  for (const line of (text ?? "").split(/\r?\n/)) {
    const trimmed = line.trim();
    if (trimmed) return trimmed;
  }
  return "";
}

/** A line cut to n characters (counted as code points), marked with "…" when cut. */
export function shorten(line: string, n: number): string {
  const chars = [...line];
  return chars.length <= n ? line : `${chars.slice(0, n).join("").trim()}…`;
}

export function providerLabel(provider: string): string {
  return provider === "codex" ? "Codex" : "Claude Code";
}

export interface RunLabel {
  /** The run's title; empty means "Untitled run". */
  title: string;
  detail: string;
}

/**
 * A run's title (its task's title, else its prompt's first line) and a detail
 * line that does not repeat the title (the prompt, else the command).
 */
export function runLabel(job: Pick<RunnerJob, "task_id" | "prompt" | "command">, tasks: ReadonlyArray<{ id: string; title: string }>): RunLabel {
  const taskTitle = (tasks.find((task) => task.id === job.task_id)?.title ?? "").trim();
  const prompt = firstLine(job.prompt);
  const title = taskTitle || (prompt ? shorten(prompt, 140) : "");
  const promptDetail = prompt ? shorten(prompt, 180) : "";
  const detail = promptDetail && promptDetail !== taskTitle && prompt !== taskTitle ? promptDetail : shorten(firstLine(job.command), 160);
  return { title, detail };
}

/** The time a run is shown with: when it ended, else started, else was made. */
export function runTime(job: Pick<RunnerJob, "ended_at" | "started_at" | "created_at">): string {
  return job.ended_at || job.started_at || job.created_at || "";
}
