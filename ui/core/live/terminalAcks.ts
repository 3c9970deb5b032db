// Acknowledgements of runner-job output. The gateway stops sending a job's
// output to a channel that has too much of it unacknowledged, and goes on
// once that channel catches up; so a terminal acknowledges output only once
// it has parsed it, and a slow or hidden terminal holds back its job's output
// instead of piling it up here. Output of a job no terminal on the page
// shows is acknowledged as soon as it arrives.
import { utf8Length } from "../terminal/overlap";

type Send = (frame: object) => boolean;

const claims = new Map<string, number>();
// The channels that carried each shown job's output (acknowledgements go back
// on them), and the end of the latest chunk.
const routes = new Map<string, { channels: Set<Send>; end: number }>();

function ack(send: Send, jobId: string, offset: number): void {
  send({ type: "terminal_ack", job_id: jobId, offset });
}

/** A terminal shows the job's output from now on; returns the function that ends the claim. */
export function claimTerminalOutput(jobId: string): () => void {
  claims.set(jobId, (claims.get(jobId) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const left = (claims.get(jobId) ?? 1) - 1;
    if (left > 0) {
      claims.set(jobId, left);
      return;
    }
    claims.delete(jobId);
    // Nothing shows the job any more: whatever arrived is taken in.
    const route = routes.get(jobId);
    routes.delete(jobId);
    if (route) for (const send of route.channels) ack(send, jobId, route.end);
  };
}

/** Called by a live channel for each "terminal_data" frame it handled. */
export function noteTerminalData(send: Send, frame: { job_id?: unknown; offset?: unknown; data?: unknown }): void {
  const jobId = typeof frame.job_id === "string" ? frame.job_id : "";
  const offset = typeof frame.offset === "number" && Number.isFinite(frame.offset) ? frame.offset : null;
  if (!jobId || offset === null) return;
  const end = offset + utf8Length(typeof frame.data === "string" ? frame.data : "");
  if (!claims.has(jobId)) {
    ack(send, jobId, end);
    return;
  }
  let route = routes.get(jobId);
  if (!route) routes.set(jobId, (route = { channels: new Set(), end }));
  route.channels.add(send);
  route.end = Math.max(route.end, end);
}

/** The page has taken in the job's output up to byte `offset` (parsed, or covered by a snapshot). */
export function acknowledgeTerminalOutput(jobId: string, offset: number): void {
  for (const send of routes.get(jobId)?.channels ?? []) ack(send, jobId, offset);
}
