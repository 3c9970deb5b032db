// What the terminal shows: first the snapshot of the job's output kept by the
// gateway, then every live chunk after it. Live chunks that arrive while a
// snapshot is being fetched wait in a queue; chunks the snapshot already holds
// are dropped by their byte offset. After the live channel comes back a fresh
// snapshot replaces the screen, since chunks may have been missed meanwhile;
// so does a chunk (or the end of the job) past what the screen has: the
// gateway skipped output this page was too slow to take.
import type { TerminalEvent } from "../stores/createAgentStore";
import { uncoveredPart, utf8Length } from "./overlap";

/** A relayed terminal event; `offset` is the byte position of a data chunk in the job's output. */
export type TerminalFeedEvent = TerminalEvent & { offset?: number };

export interface TerminalSnapshot {
  buffer: string;
  /** Byte position just after the buffer; null when the gateway does not say. */
  end: number | null;
}

export interface TerminalScreen {
  /** `end`: the byte position in the job's output the screen has reached once `data` is shown. */
  write(data: string, end?: number): void;
  /** Clears the screen and the scrollback. */
  reset(): void;
}

export interface TerminalFeedOptions {
  jobId: string;
  screen: TerminalScreen;
  fetchSnapshot(jobId: string): Promise<TerminalSnapshot>;
  /** The dimmed line written when the job's terminal process ended. */
  exitLine(exitCode: number | null): string;
  onExit?(exitCode: number | null): void;
}

export interface TerminalFeed {
  /** Takes the first snapshot. */
  start(): Promise<void>;
  /** Receives every relayed event; events of other jobs are ignored. */
  receive(event: TerminalFeedEvent): void;
  /** Replaces the screen with a fresh snapshot. */
  resync(): Promise<void>;
  dispose(): void;
}

// Switches to and from the alternate screen: a tail cut after one would draw
// a full-screen program's frame on the normal screen.
const ALT_SCREEN = /\u001b\[\?(?:1049|1047|47)[hl]/;

/**
 * The last `lines` lines of a snapshot: a terminal keeps no more rows than its
 * scrollback, so a long snapshot's head would be parsed only to scroll away.
 * Cut only after a line feed, and never when the cut part switches screens.
 */
export function snapshotTail(buffer: string, lines: number): string {
  let at = buffer.length;
  for (let n = 0; n <= lines; n++) {
    at = buffer.lastIndexOf("\n", at - 1);
    if (at < 0) return buffer;
  }
  return ALT_SCREEN.test(buffer.slice(0, at + 1)) ? buffer : buffer.slice(at + 1);
}

export function exitLineText(ended: string, exitCode: number | null): string {
  const code = exitCode === null || exitCode === undefined ? "?" : String(exitCode);
  return `\r\n\u001b[2m[${ended} (exit ${code})]\u001b[0m\r\n`;
}

export function createTerminalFeed(options: TerminalFeedOptions): TerminalFeed {
  const { jobId, screen } = options;
  let loading = false;
  let queue: TerminalFeedEvent[] = [];
  let coveredEnd: number | null = null;
  // Byte position after the output written so far, once known.
  let shownEnd: number | null = null;
  let generation = 0;
  let exited = false;
  let exitCode: number | null = null;
  let disposed = false;

  const behind = (position: number | undefined): boolean =>
    typeof position === "number" && shownEnd !== null && position > shownEnd;

  function apply(event: TerminalFeedEvent): void {
    if (event.kind === "data") {
      if (behind(event.offset)) {
        void load(true);
        return;
      }
      const data = event.data ?? "";
      const piece = uncoveredPart(data, event.offset, coveredEnd);
      const end = typeof event.offset === "number" && Number.isFinite(event.offset) ? event.offset + utf8Length(data) : undefined;
      if (end !== undefined) shownEnd = Math.max(shownEnd ?? 0, end);
      if (piece !== "" || end !== undefined) screen.write(piece, end);
      return;
    }
    const missed = behind(event.end);
    if (!missed) screen.write(options.exitLine(event.exitCode ?? null));
    if (!exited) {
      exited = true;
      exitCode = event.exitCode ?? null;
      options.onExit?.(exitCode);
    }
    // The fresh snapshot ends with the exit line.
    if (missed) void load(true);
  }

  async function load(fresh: boolean): Promise<void> {
    const mine = ++generation;
    loading = true;
    let snapshot: TerminalSnapshot | null = null;
    try {
      snapshot = await options.fetchSnapshot(jobId);
    } catch {
      snapshot = null; // a failed snapshot leaves what is shown; live output goes on
    }
    // A newer load (or the end of the view) took over; it flushes the queue.
    if (disposed || mine !== generation) return;
    if (snapshot) {
      if (fresh) screen.reset();
      screen.write(snapshot.buffer, snapshot.end ?? undefined);
      // The snapshot holds the output, not the line that marked its end.
      if (fresh && exited) screen.write(options.exitLine(exitCode));
      coveredEnd = snapshot.end;
      if (snapshot.end !== null) shownEnd = snapshot.end;
    }
    const waiting = queue;
    queue = [];
    loading = false;
    for (let i = 0; i < waiting.length; i++) {
      // A gap found on the way starts another load: the rest waits for it.
      if (loading) {
        queue.push(...waiting.slice(i));
        break;
      }
      apply(waiting[i]);
    }
  }

  return {
    start: () => load(false),
    resync: () => load(true),
    receive(event) {
      if (disposed || event.jobId !== jobId) return;
      if (loading) queue.push(event);
      else apply(event);
    },
    dispose() {
      disposed = true;
      queue = [];
    },
  };
}
