import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSizeReporter, type TerminalSize } from "./sizeReporter";

describe("the job's terminal size", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup(first: TerminalSize | null) {
    let size = first;
    const sent: string[] = [];
    const fit = vi.fn();
    const reporter = createSizeReporter({
      measure: () => size,
      fit,
      send: (s) => sent.push(`${s.cols}x${s.rows}`),
      debounceMs: 100,
    });
    return { reporter, sent, fit, resize: (next: TerminalSize | null) => (size = next) };
  }

  it("is told once per settled size, not for every step of a drag nor for a size it has", () => {
    const { reporter, sent, resize } = setup({ cols: 80, rows: 24 });
    reporter.now();
    expect(sent).toEqual(["80x24"]);
    for (const cols of [90, 100, 110, 120]) {
      resize({ cols, rows: 30 });
      reporter.changed();
      vi.advanceTimersByTime(50);
    }
    expect(sent).toEqual(["80x24"]);
    vi.advanceTimersByTime(100);
    expect(sent).toEqual(["80x24", "120x30"]);
    reporter.changed(); // the same size again (a re-layout)
    vi.advanceTimersByTime(100);
    expect(sent).toEqual(["80x24", "120x30"]);
  });

  it.each([
    ["a hidden view (no size)", null],
    ["a collapsed view", { cols: 0, rows: 0 }],
    ["a size that is no number", { cols: Number.NaN, rows: 10 }],
  ])("%s tells nothing and fits nothing", (_what, size) => {
    const { reporter, sent, fit, resize } = setup(size);
    reporter.now();
    reporter.changed();
    vi.advanceTimersByTime(200);
    expect(sent).toEqual([]);
    expect(fit).not.toHaveBeenCalled();
    // Shown again: its size is told.
    resize({ cols: 100, rows: 40 });
    reporter.changed();
    vi.advanceTimersByTime(100);
    expect(sent).toEqual(["100x40"]);
  });

  it("tells nothing after dispose", () => {
    const { reporter, sent, resize } = setup({ cols: 80, rows: 24 });
    resize({ cols: 70, rows: 20 });
    reporter.changed();
    reporter.dispose();
    vi.advanceTimersByTime(200);
    expect(sent).toEqual([]);
  });
});
