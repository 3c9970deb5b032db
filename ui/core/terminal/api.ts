// The runner job's terminal endpoints as the terminal view uses them.
import { api, getJson, postJson } from "../api/http";
import type { TerminalSnapshot } from "./terminalFeed";

export interface TerminalSnapshotAnswer extends TerminalSnapshot {
  alive: boolean;
}

const byteCount = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;

/** The output kept so far; `end` is the byte position after it (null from a gateway that does not number output). */
export async function fetchTerminalSnapshot(jobId: string): Promise<TerminalSnapshotAnswer> {
  const body = await getJson(api`/api/runner-jobs/${jobId}/terminal`);
  return {
    alive: body.alive === true,
    buffer: typeof body.buffer === "string" ? body.buffer : "",
    end: byteCount(body.end),
  };
}

export function sendTerminalInput(jobId: string, data: string): Promise<unknown> {
  return postJson(api`/api/runner-jobs/${jobId}/terminal-input`, { data });
}

export function resizeTerminal(jobId: string, cols: number, rows: number): Promise<unknown> {
  return postJson(api`/api/runner-jobs/${jobId}/terminal-resize`, { cols, rows });
}
