// Output reaches the terminals in batches. One animation-frame loop serves
// every terminal of the page: each frame it hands out as much output as the
// terminals can parse within a time budget, from the parse speed measured as
// they parse, shared among the terminals that have output waiting. A terminal
// gets its next share once it has nearly parsed the last one, and at most a
// few terminals get a share in one frame (in turn), since each one given
// output also redraws its rows. A flood then costs a bounded amount of work
// per frame however many terminals it reaches. A hidden terminal takes nothing
// until it is shown: its job's output waits in the gateway, which holds back
// output the page has not acknowledged.

export interface BatchTarget {
  /** Writes one slice; `done` runs once the terminal has parsed it. */
  write(data: string, done: () => void): void;
}

export interface FrameScheduler {
  request(run: () => void): unknown;
  cancel(handle: unknown): void;
}

export interface WriteSchedulerOptions {
  frames?: FrameScheduler;
  /** Parse time handed out per frame, in ms. */
  budgetMs?: number;
  /** Characters parsed per ms before anything was measured. */
  initialRate?: number;
  /** Bounds of the characters handed out per frame. */
  minChars?: number;
  maxChars?: number;
  /** Terminals given output in one frame, at most. */
  lanesPerFrame?: number;
}

/** A terminal's queue, as the scheduler sees it. */
interface Lane {
  /** Has output waiting and at most one slice still being parsed. */
  ready(): boolean;
  /** Hands over up to `chars` characters; returns how many it handed over. */
  handOver(chars: number): number;
}

export interface WriteScheduler {
  add(lane: Lane): () => void;
  /** A lane became ready: serve it at the next frame. */
  wake(): void;
  /** `chars` characters took `ms` to parse. */
  measured(chars: number, ms: number): void;
  /** Characters the next frame hands out. */
  budget(): number;
}

export interface WriteBatcherOptions {
  /** Characters per write call: the terminal parses each call in one go. */
  sliceSize?: number;
  scheduler?: WriteScheduler;
  /** False while the terminal is hidden: its output waits. */
  shown?: () => boolean;
  now?: () => number;
}

export interface WriteBatcher {
  /** Queues output; `taken` runs once the terminal has parsed it and everything before it. */
  push(data: string, taken?: () => void): void;
  /** Drops everything not yet handed over (a fresh snapshot replaces it). */
  clear(): void;
  /** Characters waiting to be handed over. */
  pending(): number;
  /** The terminal was shown again: hand its waiting output over. */
  resume(): void;
  dispose(): void;
}

export const SLICE_SIZE = 32 * 1024;
/** At 60 frames/s, the parse time a frame leaves beside drawing. */
export const FRAME_BUDGET_MS = 10;
export const LANES_PER_FRAME = 2;
const INITIAL_RATE = 16_000;
const MIN_CHARS = 64 * 1024;
const MAX_CHARS = 2 * 1024 * 1024;
// The parse speed is the upper quartile of the latest samples: a sample is the
// gap between two slices parsed one after the other, and some gaps also hold
// other work (drawing, other programs on a busy machine), never less.
const SAMPLES = 16;
const LONGEST_SAMPLE_MS = 100;

function animationFrames(): FrameScheduler {
  if (typeof requestAnimationFrame === "function") {
    return { request: (run) => requestAnimationFrame(run), cancel: (h) => cancelAnimationFrame(h as number) };
  }
  return { request: (run) => setTimeout(run, 16), cancel: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };
}

const clock = () => (typeof performance === "object" ? performance.now() : Date.now());

export function createWriteScheduler(options: WriteSchedulerOptions = {}): WriteScheduler {
  const frames = options.frames ?? animationFrames();
  const budgetMs = options.budgetMs ?? FRAME_BUDGET_MS;
  const minChars = options.minChars ?? MIN_CHARS;
  const maxChars = options.maxChars ?? MAX_CHARS;
  const lanesPerFrame = options.lanesPerFrame ?? LANES_PER_FRAME;
  let rate = options.initialRate ?? INITIAL_RATE;
  const samples: number[] = [];
  const lanes: Lane[] = [];
  let turn = 0;
  let frame: unknown = null;

  const budget = () => Math.round(Math.min(maxChars, Math.max(minChars, rate * budgetMs)));

  function serve(): void {
    frame = null;
    const ready: Lane[] = [];
    for (let i = 0; i < lanes.length; i++) {
      const lane = lanes[(turn + i) % lanes.length];
      if (lane.ready()) ready.push(lane);
    }
    if (ready.length === 0) return;
    const served = ready.slice(0, lanesPerFrame);
    // The lanes after the last one served come first next time.
    turn = (lanes.indexOf(served[served.length - 1]) + 1) % lanes.length;
    // What one lane cannot use goes to the next.
    let left = budget();
    for (let i = 0; i < served.length && left > 0; i++) {
      left -= served[i].handOver(Math.ceil(left / (served.length - i)));
    }
    if (ready.length > served.length) wake();
  }

  function wake(): void {
    if (frame === null && lanes.length > 0) frame = frames.request(serve);
  }

  return {
    add(lane) {
      lanes.push(lane);
      return () => {
        const at = lanes.indexOf(lane);
        if (at < 0) return;
        lanes.splice(at, 1);
        if (at < turn) turn -= 1;
        if (lanes.length === 0 && frame !== null) {
          frames.cancel(frame);
          frame = null;
        }
      };
    },
    wake,
    measured(chars, ms) {
      if (chars <= 0 || !(ms > 0) || ms > LONGEST_SAMPLE_MS) return;
      samples.push(chars / ms);
      if (samples.length > SAMPLES) samples.shift();
      const sorted = [...samples].sort((a, b) => a - b);
      rate = sorted[Math.floor((sorted.length * 3) / 4)];
    },
    budget,
  };
}

let pageScheduler: WriteScheduler | null = null;

/** The one scheduler of the page's terminals. */
export function sharedWriteScheduler(): WriteScheduler {
  return (pageScheduler ??= createWriteScheduler());
}

export function createWriteBatcher(target: BatchTarget, options: WriteBatcherOptions = {}): WriteBatcher {
  const sliceSize = options.sliceSize ?? SLICE_SIZE;
  const scheduler = options.scheduler ?? sharedWriteScheduler();
  const shown = options.shown ?? (() => true);
  const now = options.now ?? clock;
  let queue: string[] = [];
  let queued = 0;
  let inFlight = 0;
  let disposed = false;
  // Writes handed over before a clear() finish later; their completion must not
  // be counted against the writes made after it.
  let epoch = 0;
  // Characters pushed and parsed since the last clear(), and the callbacks
  // waiting for the parsed count to reach a point.
  let pushed = 0;
  let parsed = 0;
  let marks: { at: number; run: () => void }[] = [];
  // When the latest slice was parsed, while more slices were being parsed
  // right behind it (null: the next one's start is not seen).
  let lastDone: number | null = null;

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

  // The next share is handed over while the last slice of the one before is
  // parsed, so the terminal never waits for a frame with nothing to parse.
  const ready = () => !disposed && queued > 0 && inFlight <= sliceSize && shown();

  function handOver(chars: number): number {
    if (!ready()) return 0;
    let text = queue.length === 1 ? queue[0] : queue.join("");
    queue = [];
    queued = 0;
    let handed = 0;
    if (inFlight === 0) lastDone = null;
    while (text.length > 0 && handed < chars) {
      let cut = Math.min(sliceSize, chars - handed, text.length);
      // Never split a surrogate pair between two writes.
      const last = text.charCodeAt(cut - 1);
      if (cut < text.length && last >= 0xd800 && last <= 0xdbff) cut += cut > 1 ? -1 : 1;
      const slice = text.slice(0, cut);
      text = text.slice(cut);
      handed += slice.length;
      inFlight += slice.length;
      const mine = epoch;
      target.write(slice, () => {
        if (mine !== epoch || disposed) return;
        inFlight -= slice.length;
        parsed += slice.length;
        const at = now();
        if (lastDone !== null) scheduler.measured(slice.length, at - lastDone);
        lastDone = inFlight > 0 ? at : null;
        settle();
        if (ready()) scheduler.wake();
      });
    }
    if (text.length > 0) {
      queue = [text];
      queued = text.length;
    }
    return handed;
  }

  const leave = scheduler.add({ ready, handOver });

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
      if (ready()) scheduler.wake();
    },
    clear() {
      queue = [];
      queued = 0;
      inFlight = 0;
      pushed = 0;
      parsed = 0;
      marks = [];
      lastDone = null;
      epoch++;
    },
    pending: () => queued,
    resume() {
      if (ready()) scheduler.wake();
    },
    dispose() {
      disposed = true;
      marks = [];
      queue = [];
      queued = 0;
      leave();
    },
  };
}
