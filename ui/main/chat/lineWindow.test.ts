import { afterEach, describe, expect, it, vi } from "vitest";
import type { ChatLine } from "../../core/stores/chatState";
import { FIRST_LINES, STEP_LINES, firstShown, followLines, setAddAbove, showLinesFrom } from "./lineWindow";

const thread = (n: number, tag = "t"): ChatLine[] =>
  Array.from({ length: n }, (_, i) => ({ role: i % 2 ? "assistant" : "user", text: `${tag} ${i}` }));

describe("the built part of a long conversation", () => {
  afterEach(() => {
    followLines([]);
    setAddAbove(null);
    vi.useRealTimers();
  });

  it("opens at the last lines and adds the earlier ones above, step by step, each kept in place", () => {
    vi.useFakeTimers();
    const steps: number[] = [];
    setAddAbove((from, change) => {
      steps.push(from);
      change();
    });
    const lines = thread(FIRST_LINES + 2 * STEP_LINES + 5);
    followLines(lines);
    expect(firstShown()).toBe(2 * STEP_LINES + 5);
    vi.runAllTimers();
    expect(firstShown()).toBe(0);
    expect(steps).toEqual([2 * STEP_LINES + 5, STEP_LINES + 5, 5]);

    // A reply or a reload of the same conversation keeps what is built.
    followLines([...lines, { role: "user", text: "more" }]);
    expect(firstShown()).toBe(0);
  });

  it("builds at once from a line asked for, and starts over for another conversation", () => {
    vi.useFakeTimers();
    followLines(thread(500, "a"));
    showLinesFrom(100);
    expect(firstShown()).toBe(100);
    showLinesFrom(300); // already built
    expect(firstShown()).toBe(100);

    followLines(thread(500, "b"));
    expect(firstShown()).toBe(500 - FIRST_LINES);
    // One step at a time: the first conversation's steps no longer run.
    vi.advanceTimersByTime(20);
    expect(firstShown()).toBe(500 - FIRST_LINES - STEP_LINES);
  });
});
