// Scrolling of the message area: the remembered offset per conversation, the
// scroll to the end, the restore and the marking of a searched line.

import { chatState } from "../../core/stores/chatState";
import { highlightLineIndex } from "../logic/chatLines";
import { scrollMemoryKey } from "../logic/threadList";
import { SEARCH_HIT_MARK_MS } from "../logic/timing";
import { viewedExternal } from "./env";
import { FIRST_LINES, STEP_LINES, firstShown, setAddAbove, showLinesFrom } from "./lineWindow";
import { nextFrame } from "./viewState";

/**
 * The remembered place per conversation: its distance from the end, which
 * does not depend on how many earlier lines are built yet.
 */
const memory = new Map<string, number>();
let scroller: HTMLElement | null = null;
/**
 * The view keeps to the end while the reader has not scrolled away from it, so
 * an answer whose body finishes rendering after the scroll (late Markdown,
 * images, artifacts) is still shown in full.
 */
let pinned = false;
let contentObserver: ResizeObserver | null = null;
let contentHeight = 0;
/**
 * The content got shorter since the last scroll event: the browser may have
 * cut the offset short (a line being replaced by its final form), which is
 * not the reader scrolling away.
 */
let contentShrank = false;

// The message area itself getting shorter (the on-screen keyboard coming up)
// keeps a view that showed the newest lines on them.
let frameObserver: ResizeObserver | null = null;

export function registerScroller(element: HTMLElement | null): void {
  contentObserver?.disconnect();
  contentObserver = null;
  frameObserver?.disconnect();
  frameObserver = null;
  scroller = element;
  setAddAbove(element ? keepLinePosition : null);
  contentHeight = 0;
  contentShrank = false;
  const content = element?.firstElementChild;
  if (content && typeof ResizeObserver === "function") {
    contentObserver = new ResizeObserver((entries) => {
      const height = entries[entries.length - 1]?.contentRect.height ?? 0;
      if (height < contentHeight) contentShrank = true;
      contentHeight = height;
      if (pinned && scroller) toEnd(scroller);
    });
    contentObserver.observe(content);
  }
  if (element && typeof ResizeObserver === "function") {
    frameObserver = new ResizeObserver(() => {
      if (pinned && scroller) toEnd(scroller);
    });
    frameObserver.observe(element);
  }
}

function currentKey(): string {
  return scrollMemoryKey(chatState.activeId(), viewedExternal());
}

/** Stores the message area's offset under the shown conversation's key. */
export function rememberScroll(): void {
  if (!scroller) return;
  memory.set(currentKey(), scroller.scrollHeight - scroller.scrollTop);
  pinned = isNearBottom() || (pinned && contentShrank);
  contentShrank = false;
}

export function rememberedScroll(key: string): number | undefined {
  return memory.get(key);
}

function toEnd(element: HTMLElement): void {
  element.scrollTop = element.scrollHeight;
}

/** At the next frame: scroll to the end and remember the offset. */
export function scrollToBottom(): void {
  pinned = true;
  nextFrame(() => {
    if (!scroller) return;
    toEnd(scroller);
    rememberScroll();
  });
}

/** At the next frame: back to the remembered place, or to the end when none is remembered. */
export function restoreScroll(): void {
  nextFrame(() => {
    const area = scroller;
    if (!area) return;
    const fromEnd = memory.get(currentKey());
    pinned = fromEnd === undefined;
    if (fromEnd === undefined) {
      toEnd(area);
      return;
    }
    // Build the earlier lines the place needs, a step at a time.
    while (firstShown() > 0 && area.scrollHeight < fromEnd) {
      showLinesFrom(firstShown() - Math.max(STEP_LINES, FIRST_LINES));
    }
    area.scrollTop = area.scrollHeight - fromEnd;
  });
}

/**
 * Runs `change`, which adds lines above the line at `index`, keeping that line
 * where the reader sees it (engines without scroll anchoring would let it move
 * down by the height added).
 */
function keepLinePosition(index: number, change: () => void): void {
  const area = scroller;
  const line = area?.querySelector<HTMLElement>(`[data-line-index="${index}"]`);
  if (!area || !line) {
    change();
    return;
  }
  const before = line.getBoundingClientRect().top;
  change();
  const moved = line.getBoundingClientRect().top - before;
  if (moved !== 0) area.scrollTop += moved;
}

/** Within this distance of the end the view follows a growing answer. */
const FOLLOW_SLACK_PX = 48;

export function isNearBottom(): boolean {
  if (!scroller) return false;
  return scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight <= FOLLOW_SLACK_PX;
}

export function followToEnd(): void {
  if (scroller) toEnd(scroller);
}

const HIT_CLASS = "line-search-hit";

/** Centres the first line containing the query and marks it for a moment; the end when none does. */
export function highlightLine(query: string): void {
  const index = highlightLineIndex(chatState.lines(), query);
  if (index < 0) {
    scrollToBottom();
    return;
  }
  showLinesFrom(index);
  nextFrame(() => {
    const area = scroller;
    if (!area) return;
    const line = area.querySelector<HTMLElement>(`[data-line-index="${index}"]`);
    if (!line) {
      toEnd(area);
      rememberScroll();
      return;
    }
    const areaBox = area.getBoundingClientRect();
    const lineBox = line.getBoundingClientRect();
    const lineTop = lineBox.top - areaBox.top + area.scrollTop;
    area.scrollTop = Math.max(0, lineTop - (area.clientHeight - lineBox.height) / 2);
    line.classList.add(HIT_CLASS);
    setTimeout(() => line.classList.remove(HIT_CLASS), SEARCH_HIT_MARK_MS);
    rememberScroll();
  });
}
