// The job's terminal follows the view's size: after the size settles (no
// change for a short while) the terminal is fitted and the job told, once per
// size. A view with no size of its own (hidden, not laid out) tells nothing:
// fitting it would shrink the job's terminal to a sliver.

export interface TerminalSize {
  cols: number;
  rows: number;
}

export interface SizeReporterDeps {
  /** The size the terminal would take in its container now; null when the container has none. */
  measure(): TerminalSize | null;
  /** Fits the terminal to the container (at the measured size). */
  fit(): void;
  /** Tells the job its terminal's new size. */
  send(size: TerminalSize): void;
  debounceMs: number;
  timers?: {
    setTimeout(run: () => void, ms: number): unknown;
    clearTimeout(handle: unknown): void;
  };
}

export interface SizeReporter {
  /** Fits and tells at once (the first layout). */
  now(): void;
  /** The container's size changed: fits and tells once it settles. */
  changed(): void;
  dispose(): void;
}

const usable = (size: TerminalSize | null): size is TerminalSize =>
  !!size && Number.isFinite(size.cols) && Number.isFinite(size.rows) && size.cols >= 1 && size.rows >= 1;

export function createSizeReporter(deps: SizeReporterDeps): SizeReporter {
  const timers = deps.timers ?? {
    setTimeout: (run: () => void, ms: number) => globalThis.setTimeout(run, ms),
    clearTimeout: (handle: unknown) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
  let told = "";
  let timer: unknown = null;
  let disposed = false;

  function now(): void {
    if (disposed) return;
    const size = deps.measure();
    if (!usable(size)) return;
    try {
      deps.fit();
    } catch {
      return; // no size after all: nothing to tell
    }
    const key = `${size.cols}x${size.rows}`;
    if (key === told) return;
    told = key;
    deps.send(size);
  }

  return {
    now,
    changed() {
      if (disposed) return;
      if (timer !== null) timers.clearTimeout(timer);
      timer = timers.setTimeout(() => {
        timer = null;
        now();
      }, deps.debounceMs);
    },
    dispose() {
      disposed = true;
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
    },
  };
}
