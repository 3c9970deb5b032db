// Output reaches the terminal in batches: the pieces that arrived since the
// last animation frame are joined and handed over in slices, and no more is
// handed over while the terminal is still parsing a backlog. A flood of output
// then costs a bounded amount of work per frame instead of one long task.
// (Refilling the terminal as soon as a slice is parsed was tried: with four
// terminals flooded at once it starved rendering, 7 frames/s against 19.)

export interface BatchTarget {
  /** Writes one slice; `done` runs once the terminal has parsed it. */
  write(data: string, done: () => void): void;
}

export interface FrameScheduler {
  request(run: () => void): unknown;
  cancel(handle: unknown): void;
}

export interface WriteBatcherOptions {
  /** Characters per write call: the terminal parses each call in one go. */
  sliceSize?: number;
  /** Characters handed over but not yet parsed before writing pauses. */
  highWater?: number;
  frames?: FrameScheduler;
}

export interface WriteBatcher {
  /** Queues output; `taken` runs once the terminal has parsed it and everything before it. */
  push(data: string, taken?: () => void): void;
  /** Drops everything not yet handed over (a fresh snapshot replaces it). */
  clear(): void;
  /** Characters waiting to be handed over. */
  pending(): number;
  dispose(): void;
}

export const SLICE_SIZE = 32 * 1024;
export const HIGH_WATER = 256 * 1024;

function animationFrames(): FrameScheduler {
  if (typeof requestAnimationFrame === "function") {
    return { request: (run) => requestAnimationFrame(run), cancel: (h) => cancelAnimationFrame(h as number) };
  }
  return { request: (run) => setTimeout(run, 16), cancel: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };
}

export function createWriteBatcher(target: BatchTarget, options: WriteBatcherOptions = {}): WriteBatcher {
  const sliceSize = options.sliceSize ?? SLICE_SIZE;
  const highWater = options.highWater ?? HIGH_WATER;
  const frames = options.frames ?? animationFrames();
  let queue: string[] = [];
  let queued = 0;
  let inFlight = 0;
  let frame: unknown = null;
  let disposed = false;
  // Writes handed over before a clear() finish later; their completion must not
  // be counted against the writes made after it.
  let epoch = 0;
  // Characters pushed and parsed since the last clear(), and the callbacks
  // waiting for the parsed count to reach a point.
  let pushed = 0;
  let parsed = 0;
  let marks: { at: number; run: () => void }[] = [];

  function schedule(): void {
    if (disposed || frame !== null || queued === 0 || inFlight >= highWater) return;
    frame = frames.request(() => {
      frame = null;
      handOver();
    });
  }

  function settle(): void {
    while (marks.length > 0 && marks[0].at <= parsed) {
      const mark = marks.shift()!;
      try {
        mark.run();
      } catch {
        // One listener's failure must not stop the output.
      }
    }
  }

  function handOver(): void {
    if (disposed || queued === 0) return;
    let text = queue.length === 1 ? queue[0] : queue.join("");
    queue = [];
    queued = 0;
    while (text.length > 0 && inFlight < highWater) {
      let cut = Math.min(sliceSize, text.length);
      // Never split a surrogate pair between two writes.
      const last = text.charCodeAt(cut - 1);
      if (cut < text.length && last >= 0xd800 && last <= 0xdbff) cut -= 1;
      const slice = text.slice(0, cut);
      text = text.slice(cut);
      inFlight += slice.length;
      const mine = epoch;
      target.write(slice, () => {
        if (mine !== epoch || disposed) return;
        inFlight -= slice.length;
        parsed += slice.length;
        settle();
        schedule();
      });
    }
    if (text.length > 0) {
      queue = [text];
      queued = text.length;
    }
    schedule();
  }

  return {
    push(data: string, taken?: () => void) {
      if (disposed) return;
      if (data !== "") {
        queue.push(data);
        queued += data.length;
        pushed += data.length;
      }
      if (taken) {
        marks.push({ at: pushed, run: taken });
        settle();
      }
      schedule();
    },
    clear() {
      queue = [];
      queued = 0;
      inFlight = 0;
      pushed = 0;
      parsed = 0;
      marks = [];
      epoch++;
      if (frame !== null) {
        frames.cancel(frame);
        frame = null;
      }
    },
    pending: () => queued,
    dispose() {
      disposed = true;
      marks = [];
      queue = [];
      queued = 0;
      if (frame !== null) frames.cancel(frame);
      frame = null;
    },
  };
}
