// Modal layers: a dialog takes the focus, keeps Tab inside itself, makes the
// rest of the page inert and gives the focus back when it closes. Layers
// stack; only the top one is live.
import { createRoot, createSignal, onCleanup, onMount } from "solid-js";

export interface ModalOptions {
  /** What gets the focus on open; default the first focusable element, else the container. */
  initialFocus?: () => HTMLElement | null | undefined;
  /** Escape while this is the top layer; without it Escape is left to the page's other handlers. */
  onEscape?: () => void;
  /** Where the focus goes on close; default the element that had it when the layer opened (or, when that is gone, the one before). */
  returnFocus?: () => HTMLElement | null | undefined;
}

interface Layer {
  /** Null for a layer another dialog implementation draws and guards itself (see trackLayer). */
  container: HTMLElement | null;
  options: ModalOptions;
  /** The focused elements before the layer opened, newest first: the opener, then what led to it. */
  openers: Element[];
}

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "iframe",
  "[contenteditable='true']",
  "[tabindex]",
].join(",");

const stack: Layer[] = [];
// How many layers are open, for views that follow it (the Back button closes the top one).
const [depth, setDepth] = createRoot(() => createSignal(0));

/** The number of open modal layers; reactive. */
export function modalDepth(): number {
  return depth();
}

/** Closes the top layer the way Escape does; false when it cannot be closed that way (or none is open). */
export function closeTopModal(): boolean {
  const layer = stack[stack.length - 1];
  if (!layer?.options.onEscape) return false;
  layer.options.onEscape();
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

/** The Tab stops inside `container`, in document order. */
export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => {
    if (el.tabIndex < 0 || el.closest("[hidden],[inert]")) return false;
    const visible = (el as HTMLElement & { checkVisibility?: () => boolean }).checkVisibility;
    return typeof visible === "function" ? visible.call(el) : true;
  });
}

/** True while any modal layer is open. */
export function modalOpen(): boolean {
  return stack.length > 0;
}

const top = (): Layer | undefined => stack[stack.length - 1];

/** Makes everything outside the top layer inert: the siblings of the container and of each of its ancestors. */
function refreshInert(): void {
  for (const el of madeInert) el.removeAttribute("inert");
  madeInert.clear();
  const layer = top();
  if (!layer?.container) return;
  let node: Element = layer.container;
  while (node.parentElement && node !== document.body) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || sibling.hasAttribute("inert")) continue;
      sibling.setAttribute("inert", "");
      madeInert.add(sibling);
    }
    node = node.parentElement;
  }
}

/** Focuses the layer's first stop; returns false when it has none yet and the container took the focus. */
function focusInto(layer: Layer): boolean {
  if (!layer.container) return false;
  const target = layer.options.initialFocus?.() ?? focusableIn(layer.container)[0] ?? layer.container;
  if (target === layer.container && !layer.container.hasAttribute("tabindex")) layer.container.tabIndex = -1;
  target.focus({ preventScroll: true });
  return target !== layer.container;
}

/**
 * Content that arrives after the layer opened (a view that loads on demand):
 * its first control takes the focus, unless the focus has moved on meanwhile.
 */
function focusWhenFilled(layer: Layer): () => void {
  const container = layer.container;
  if (!container) return () => {};
  const observer = new MutationObserver(() => {
    if (document.activeElement !== container) return observer.disconnect();
    if (focusInto(layer)) observer.disconnect();
  });
  observer.observe(container, { childList: true, subtree: true });
  return () => observer.disconnect();
}

function onKeyDown(event: KeyboardEvent): void {
  const layer = top();
  if (!layer?.container) return;
  if (event.key === "Escape" && layer.options.onEscape && !event.isComposing) {
    event.preventDefault();
    layer.options.onEscape();
    return;
  }
  if (event.key !== "Tab") return;
  const stops = focusableIn(layer.container);
  if (stops.length === 0) {
    event.preventDefault();
    return;
  }
  const active = document.activeElement;
  const first = stops[0]!;
  const last = stops[stops.length - 1]!;
  const inside = active instanceof Node && layer.container.contains(active);
  if (!inside) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && (active === first || active === layer.container)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

/** Focus that lands outside the top layer (a click on the page, a script) is brought back. */
function onFocusIn(event: FocusEvent): void {
  const layer = top();
  if (!layer?.container || !(event.target instanceof Node) || layer.container.contains(event.target)) return;
  focusInto(layer);
}

/**
 * Opens a modal layer on `container` (already in the document). Returns the
 * function that closes it; closing twice does nothing.
 */
export function openModal(container: HTMLElement | null, options: ModalOptions = {}): () => void {
  const active = document.activeElement;
  const openers = [...(active && active !== document.body ? [active] : []), ...focusHistory.filter((el) => el !== active)];
  const layer: Layer = { container, options, openers };
  if (stack.length === 0) {
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn);
  }
  stack.push(layer);
  setDepth(stack.length);
  refreshInert();
  const stopWaiting = focusInto(layer) ? () => {} : focusWhenFilled(layer);

  let closed = false;
  return () => {
    if (closed) return;
    closed = true;
    stopWaiting();
    const wasTop = top() === layer;
    stack.splice(stack.indexOf(layer), 1);
    setDepth(stack.length);
    refreshInert();
    if (stack.length === 0) {
      document.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("focusin", onFocusIn);
    }
    if (!wasTop || !container) return;
    const back = [options.returnFocus?.(), ...layer.openers].find(canTakeFocus);
    if (back) back.focus({ preventScroll: true });
    else if (top()) focusInto(top()!);
  };
}

/**
 * A modal layer for the life of the calling component: use it in a `ref`,
 * `<div ref={(el) => modal(el, { onEscape: close })}>`. The layer opens once
 * the element is in the document and closes when the component goes.
 */
export function modal(container: HTMLElement, options: ModalOptions = {}): void {
  onMount(() => onCleanup(openModal(container, options)));
}

/**
 * A layer that another dialog implementation draws and guards itself (focus,
 * Escape, the rest of the page): it only joins the stack, so that the Back
 * button closes it through `close` and the layers below it stay quiet while it
 * is on top. Returns the function that leaves the stack.
 */
export function trackLayer(close: () => void): () => void {
  return openModal(null, { onEscape: close, returnFocus: () => null });
}
