// A long conversation opens with only its newest lines built; the earlier
// ones are added above them in small steps once the view is up, keeping what
// the reader sees in place. A search hit or a remembered position far up asks
// for the lines it needs at once.

import { createSignal, untrack } from "solid-js";
import type { ChatLine } from "../../core/stores/chatState";

/** Lines built when a conversation is shown. */
export const FIRST_LINES = 40;
/** Lines added above per step afterwards. */
export const STEP_LINES = 120;

const [firstShown, setFirstShown] = createSignal(0);

/** The index of the first line in the page. */
export { firstShown };

let head: ChatLine | undefined;
let generation = 0;
let addAbove: ((from: number, change: () => void) => void) | null = null;

/**
 * How a step is made: `change` adds lines above the line at `from`, which the
 * callback keeps where the reader sees it (the scrolling code knows the area).
 */
export function setAddAbove(handler: ((from: number, change: () => void) => void) | null): void {
  addAbove = handler;
}

/**
 * Follows a new list of lines: a list that goes on from the shown one (same
 * first line: replies, reloads) keeps its window; another conversation starts
 * from its last lines and fills in the rest step by step.
 */
export function followLines(lines: readonly ChatLine[]): void {
  const continued = lines.length > 0 && lines[0] === head;
  head = lines[0];
  if (continued) {
    if (untrack(firstShown) > lines.length) setFirstShown(lines.length);
    return;
  }
  const start = Math.max(0, lines.length - FIRST_LINES);
  setFirstShown(start);
  const run = ++generation;
  if (start > 0) afterFrame(() => fillStep(run));
}

/** Runs `fn` once the next frame has been drawn: the reader's frames come first. */
function afterFrame(fn: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(fn, 0));
  else setTimeout(fn, 0);
}

function fillStep(run: number): void {
  if (run !== generation) return;
  const from = untrack(firstShown);
  if (from === 0) return;
  const change = () => setFirstShown(Math.max(0, from - STEP_LINES));
  if (addAbove) addAbove(from, change);
  else change();
  if (untrack(firstShown) > 0) afterFrame(() => fillStep(run));
}

/** Builds every line from `index` on at once (a search hit, a remembered position). */
export function showLinesFrom(index: number): void {
  if (index < untrack(firstShown)) setFirstShown(Math.max(0, index));
}
