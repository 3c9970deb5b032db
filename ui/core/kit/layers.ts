// The stack of open dialogs. The dialog component draws and guards each one
// (focus trap, Escape, presses outside); this module knows their order, so
// that the Back button closes the top one, the page's own Escape handlers
// stay quiet while one is open, everything outside the top modal dialog is
// inert, and the focus goes back where it came from when one closes. It has
// no dependencies, so the first screen can follow the stack without loading
// the dialogs themselves.
import { createRoot, createSignal } from "solid-js";

export interface LayerOptions {
  /** Closes the layer the way Escape does; without it Back leaves the layer open. */
  close?: () => void;
  /** Where the focus goes on close; default the element that had it when the layer opened (or, when that is gone, the one before). */
  returnFocus?: () => HTMLElement | null | undefined;
}

export interface Layer {
  /** Makes everything outside `element` inert while this is the top modal layer. */
  setContainer(element: HTMLElement | null): void;
  /** Leaves the stack; leaving twice does nothing. */
  leave(): void;
  /** Gives the focus back (call once the dialog's content has gone), unless a newer layer holds it. */
  restoreFocus(): void;
}

interface Entry {
  options: LayerOptions;
  seq: number;
  container: HTMLElement | null;
  /** The focused elements before the layer opened, newest first: the opener, then what led to it. */
  openers: Element[];
}

const stack: Entry[] = [];
let opened = 0;
const [depth, setDepth] = createRoot(() => createSignal(0));

/** The number of open dialogs; reactive. */
export function modalDepth(): number {
  return depth();
}

/** True while any dialog is open (not reactive: for key handlers). */
export function modalOpen(): boolean {
  return stack.length > 0;
}

/** Closes the top dialog the way Escape does; false when it cannot be closed that way (or none is open). */
export function closeTopModal(): boolean {
  const close = stack[stack.length - 1]?.options.close;
  if (!close) return false;
  close();
  return true;
}

// The last few focused elements. A dialog is often opened from a menu item
// that is gone by the time it closes; the focus then goes back to the control
// that opened the menu.
const HISTORY = 6;
let focusHistory: Element[] = [];
if (typeof document !== "undefined") {
  document.addEventListener(
    "focusin",
    (event) => {
      if (!(event.target instanceof Element)) return;
      focusHistory = [event.target, ...focusHistory.filter((el) => el !== event.target)].slice(0, HISTORY);
    },
    true,
  );
}

function canTakeFocus(el: Element | null | undefined): el is HTMLElement {
  return el instanceof HTMLElement && el.isConnected && el !== document.body && !el.closest("[inert]");
}

/** Elements this module made inert (never ones that were inert already). */
const madeInert = new Set<Element>();

/** Makes everything outside the top layer with a container inert: the siblings of the container and of each of its ancestors. */
function refreshInert(): void {
  for (const el of madeInert) el.removeAttribute("inert");
  madeInert.clear();
  const top = [...stack].reverse().find((entry) => entry.container);
  let node = top?.container;
  while (node?.parentElement && node !== document.body) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || sibling.hasAttribute("inert")) continue;
      sibling.setAttribute("inert", "");
      madeInert.add(sibling);
    }
    node = node.parentElement;
  }
}

/** Joins the stack as its new top. */
export function openLayer(options: LayerOptions = {}): Layer {
  const active = document.activeElement;
  const entry: Entry = {
    options,
    seq: (opened += 1),
    container: null,
    openers: [...(active && active !== document.body ? [active] : []), ...focusHistory.filter((el) => el !== active)],
  };
  stack.push(entry);
  setDepth(stack.length);
  let left = false;
  let wasTop = false;
  return {
    setContainer(element) {
      entry.container = element;
      refreshInert();
    },
    leave() {
      if (left) return;
      left = true;
      wasTop = stack[stack.length - 1] === entry;
      stack.splice(stack.indexOf(entry), 1);
      setDepth(stack.length);
      refreshInert();
    },
    restoreFocus() {
      // A layer below gets no focus from a layer above it, nor does one that
      // a newer layer replaced meanwhile.
      if (!wasTop || stack.some((other) => other.seq > entry.seq)) return;
      // The focus went somewhere on purpose while the layer closed (a press beside a non-modal one).
      const active = document.activeElement;
      if (active && active !== document.body && active.isConnected && !entry.container?.contains(active)) return;
      const back = [options.returnFocus?.(), ...entry.openers].find(canTakeFocus);
      back?.focus({ preventScroll: true });
    },
  };
}
