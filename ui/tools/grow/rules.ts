// Pure rules of the grow part: how the import state follows a job, how the
// review groups candidates, and which candidates are sent when applying.
import type { GrowCandidate, GrowImportJob, GrowTheme } from "../../core/api/types";

export type ImportStatus = "idle" | "analyzing" | "review" | "applying" | "done" | "error";

export interface ImportState {
  jobId: string | null;
  status: ImportStatus;
  totalChunks: number;
  doneChunks: number;
  candidates: GrowCandidate[];
  error: string;
}

export const IDLE_IMPORT: ImportState = {
  jobId: null,
  status: "idle",
  totalChunks: 0,
  doneChunks: 0,
  candidates: [],
  error: "",
};

/** The themes a review shows, in this order; candidates of other themes are not shown. */
export const REVIEW_THEMES = ["work", "preferences", "rhythm", "principles", "interests"] as const;

export interface ImportEvent {
  job_id?: string;
  status?: string;
  total_chunks?: number;
  done_chunks?: number;
  error?: string;
}

function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/**
 * What a live event does to the import state:
 * - "ignore": it is about another job, or it would undo what the user did;
 * - "review": the state given, then the job's review is loaded;
 * - "set": the state given.
 * An "applied" job never goes back to review: while saving or after it the
 * event is ignored, otherwise the followed job counts as saved.
 */
export function onImportEvent(
  state: ImportState,
  event: ImportEvent,
): { kind: "ignore" } | { kind: "set" | "review"; state: ImportState } {
  const jobId = typeof event.job_id === "string" ? event.job_id : "";
  if (!jobId) return { kind: "ignore" };
  if (state.jobId !== null && state.jobId !== jobId) return { kind: "ignore" };
  const counts = { totalChunks: num(event.total_chunks), doneChunks: num(event.done_chunks) };
  switch (event.status) {
    case "ready":
      if (state.status === "applying" || state.status === "done") return { kind: "ignore" };
      return { kind: "review", state: { ...state, jobId, status: "analyzing", ...counts, candidates: [] } };
    case "applied":
      if (state.jobId === null || state.status === "applying" || state.status === "done") return { kind: "ignore" };
      return { kind: "set", state: { ...state, status: "done", ...counts } };
    case "failed":
      return {
        kind: "set",
        state: { ...state, jobId, status: "error", ...counts, candidates: [], error: typeof event.error === "string" ? event.error : "" },
      };
    default:
      return {
        kind: "set",
        state: {
          ...state,
          jobId,
          status: "analyzing",
          ...counts,
          candidates: state.jobId === jobId ? state.candidates : [],
        },
      };
  }
}

/** The state once a job's review is read (null: it could not be read). */
export function reviewOf(state: ImportState, jobId: string, job: GrowImportJob | null): ImportState {
  if (!job) return { ...state, status: "error", error: "not found" };
  return {
    jobId,
    status: "review",
    totalChunks: num(job.total_chunks),
    doneChunks: num(job.done_chunks),
    candidates: Array.isArray(job.candidates) ? job.candidates : [],
    error: "",
  };
}

/** What a poll of the followed job does: "review" loads it, "done" for a saved one, else the state to take. */
export function onPoll(state: ImportState, job: GrowImportJob): { kind: "review" } | { kind: "set"; state: ImportState } {
  if (job.status === "ready") return { kind: "review" };
  if (job.status === "applied") return { kind: "set", state: { ...state, status: "done" } };
  if (job.status === "failed") return { kind: "set", state: { ...state, status: "error", error: job.error ?? "" } };
  return { kind: "set", state: { ...state, totalChunks: num(job.total_chunks), doneChunks: num(job.done_chunks) } };
}

export interface ThemeGroup {
  theme: string;
  label: string;
  candidates: GrowCandidate[];
}

/** A theme's label: the store's label for it, else its id. */
export function themeLabel(themes: readonly GrowTheme[], id: string): string {
  return themes.find((t) => t.theme === id)?.label || id;
}

/** Candidates grouped under the review themes in their order, split into recommended and the others. */
export function reviewGroups(
  candidates: readonly GrowCandidate[],
  themes: readonly GrowTheme[],
): { recommended: ThemeGroup[]; excluded: ThemeGroup[] } {
  const group = (selected: boolean) =>
    REVIEW_THEMES.map((theme) => ({
      theme,
      label: themeLabel(themes, theme),
      candidates: candidates.filter((c) => c.theme === theme && Boolean(c.default_selected) === selected),
    })).filter((g) => g.candidates.length > 0);
  return { recommended: group(true), excluded: group(false) };
}

/** Whether a candidate is checked: the user's choice when made, else the recommendation. */
export function isChecked(candidate: GrowCandidate, choices: ReadonlyMap<string, boolean>): boolean {
  return choices.get(candidate.id) ?? Boolean(candidate.default_selected);
}

/** Ids of every checked candidate, shown or not. */
export function approvedIds(candidates: readonly GrowCandidate[], choices: ReadonlyMap<string, boolean>): string[] {
  return candidates.filter((c) => isChecked(c, choices)).map((c) => c.id);
}
