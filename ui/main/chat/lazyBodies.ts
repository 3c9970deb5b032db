// Answers far from the visible part of a long conversation are shown as plain
// text first and rendered as Markdown once they come near the view, so that
// opening a thread of thousands of lines renders only what can be seen.

const NEAR_VIEW_MARGIN = "1500px 0px";

let root: HTMLElement | null = null;
let observer: IntersectionObserver | null = null;
const waiting = new Map<Element, () => void>();

/** The scrolling element the answers live in. */
export function setLazyRoot(element: HTMLElement | null): void {
  if (element === root) return;
  root = element;
  observer?.disconnect();
  observer = null;
  const pending = [...waiting];
  waiting.clear();
  for (const [el, ready] of pending) observeNearView(el, ready);
}

export function lazyRenderingAvailable(): boolean {
  return typeof IntersectionObserver === "function";
}

function ensureObserver(): IntersectionObserver {
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const ready = waiting.get(entry.target);
        waiting.delete(entry.target);
        observer?.unobserve(entry.target);
        ready?.();
      }
    },
    { root, rootMargin: NEAR_VIEW_MARGIN },
  );
  return observer;
}

/** Calls `ready` once the element comes near the view; returns a function that stops watching. */
export function observeNearView(element: Element, ready: () => void): () => void {
  if (!lazyRenderingAvailable()) {
    ready();
    return () => undefined;
  }
  waiting.set(element, ready);
  ensureObserver().observe(element);
  return () => {
    if (waiting.delete(element)) observer?.unobserve(element);
  };
}
