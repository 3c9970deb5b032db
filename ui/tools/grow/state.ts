// The grow store, one per page: the themes and the import being followed.
// The import state outlives the views, so an analysis is followed through
// live events and polls while the user is elsewhere.
import { createSignal } from "solid-js";
import {
  applyGrowImport,
  fetchGrowImportJob,
  importGrowText,
  listGrowImportJobs,
  listGrowThemes,
  uploadGrowImport,
} from "../../core/api/grow";
import type { GrowTheme } from "../../core/api/types";
import { IDLE_IMPORT, onImportEvent, onPoll, reviewOf, type ImportEvent, type ImportState } from "./rules";

/** How often the followed job is read while it is analysed. */
export const POLL_MS = 5_000;

const [themes, setThemes] = createSignal<GrowTheme[]>([]);
const [importJob, setImportState] = createSignal<ImportState>(IDLE_IMPORT);
export { themes, importJob };

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

let pollTimer: ReturnType<typeof setInterval> | undefined;

function setImport(next: ImportState): void {
  setImportState(next);
  const follow = next.status === "analyzing" && next.jobId !== null;
  if (follow && pollTimer === undefined) {
    pollTimer = setInterval(() => void poll(), POLL_MS);
  } else if (!follow && pollTimer !== undefined) {
    clearInterval(pollTimer);
    pollTimer = undefined;
  }
}

async function poll(): Promise<void> {
  const before = importJob();
  if (before.status !== "analyzing" || before.jobId === null) return;
  const job = await fetchGrowImportJob(before.jobId);
  const now = importJob();
  if (!job || now.jobId !== before.jobId || now.status !== "analyzing") return;
  const step = onPoll(now, job);
  if (step.kind === "review") await loadReview(before.jobId);
  else setImport(step.state);
}

async function loadReview(jobId: string): Promise<void> {
  const job = await fetchGrowImportJob(jobId);
  // A newer import (or a reset) meanwhile wins.
  if (importJob().jobId !== jobId) return;
  setImport(reviewOf(importJob(), jobId, job));
}

export async function refreshThemes(): Promise<void> {
  try {
    setThemes(await listGrowThemes());
  } catch {
    // Keep the last list.
  }
}

async function startImport(send: () => Promise<string>): Promise<void> {
  setImport({ ...IDLE_IMPORT, status: "analyzing" });
  try {
    const jobId = await send();
    // Live events may have adopted the job (and even finished it) before the answer came.
    if (importJob().jobId === jobId) return;
    setImport({ ...IDLE_IMPORT, jobId, status: "analyzing" });
  } catch (error) {
    setImport({ ...IDLE_IMPORT, status: "error", error: errorMessage(error) });
  }
}

export function startImportFile(file: File): Promise<void> {
  return startImport(() => uploadGrowImport(file));
}

export function startImportText(text: string): Promise<void> {
  return startImport(() => importGrowText(text));
}

/** A "grow_import_update" agent event. */
export function handleImportEvent(event: ImportEvent): void {
  const step = onImportEvent(importJob(), event);
  if (step.kind === "ignore") return;
  setImport(step.state);
  if (step.kind === "review" && step.state.jobId) void loadReview(step.state.jobId);
}

/** When the import view opens: picks up the newest job when it is analysed or waits for review. */
export async function refreshLatestImport(): Promise<void> {
  let latest;
  try {
    latest = (await listGrowImportJobs())[0];
  } catch {
    return;
  }
  if (!latest?.id) return;
  if (latest.status === "ready") {
    setImport({ ...importJob(), jobId: latest.id });
    await loadReview(latest.id);
  } else if (latest.status === "queued" || latest.status === "extracting") {
    setImport({
      ...importJob(),
      jobId: latest.id,
      status: "analyzing",
      totalChunks: latest.total_chunks ?? 0,
      doneChunks: latest.done_chunks ?? 0,
    });
  }
}

/** Saves the approved candidates; only those ids are sent. */
export async function applyImport(ids: string[]): Promise<void> {
  const state = importJob();
  if (state.jobId === null) return;
  setImport({ ...state, status: "applying" });
  try {
    await applyGrowImport(state.jobId, ids);
    setImport({ ...importJob(), status: "done" });
    await refreshThemes();
  } catch (error) {
    setImport({ ...importJob(), status: "error", error: errorMessage(error) });
  }
}

export function resetImport(): void {
  setImport(IDLE_IMPORT);
}
