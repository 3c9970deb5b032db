// The page's one tooltip. Elements keep their `title`; while the mouse rests
// on one, the title is taken off it (so the web view draws no tooltip of its
// own, which it leaves standing until the mouse moves) and shown here instead:
// inside the window, and gone as soon as the element is pressed, a key is
// pressed, the page scrolls, the element moves or goes, or a menu or dialog
// opens.
import "./overlays.css";
import { placeTooltip } from "./tooltipPlace";

const SHOW_DELAY_MS = 600;
const COVERING = '[role="menu"], [role="listbox"], [role="dialog"], [role="alertdialog"]';

interface Taken {
  element: Element;
  title: string;
  // The attributes put on for the time the title is off, so the element keeps its name.
  added: string[];
}

/** Starts the tooltips of `doc`; returns what stops them. */
export function startTooltips(doc: Document = document): () => void {
  const view = doc.defaultView ?? window;
  const tip = doc.createElement("div");
  tip.className = "tooltip";
  tip.setAttribute("role", "tooltip");
  tip.id = "page-tooltip";
  tip.hidden = true;
  doc.body.append(tip);

  let taken: Taken | null = null;
  let timer = 0;
  let frame = 0;
  let shownAt = "";

  function take(element: Element): void {
    const title = element.getAttribute("title") ?? "";
    element.removeAttribute("title");
    const added: string[] = [];
    if (!element.hasAttribute("aria-label") && !element.hasAttribute("aria-labelledby")) {
      const attribute = element.textContent?.trim() ? "aria-description" : "aria-label";
      if (!element.hasAttribute(attribute)) {
        element.setAttribute(attribute, title);
        added.push(attribute);
      }
    }
    taken = { element, title, added };
  }

  function giveBack(): void {
    if (!taken) return;
    const { element, title, added } = taken;
    for (const attribute of added) element.removeAttribute(attribute);
    // A title set again meanwhile is the newer one.
    if (!element.hasAttribute("title")) element.setAttribute("title", title);
    taken = null;
  }

  function hide(): void {
    view.clearTimeout(timer);
    view.cancelAnimationFrame(frame);
    tip.hidden = true;
  }

  function release(): void {
    hide();
    giveBack();
  }

  const where = (element: Element) => {
    const box = element.getBoundingClientRect();
    return `${box.left},${box.top},${box.width},${box.height}`;
  };

  function watch(): void {
    frame = view.requestAnimationFrame(() => {
      const element = taken?.element;
      const covered = [...doc.querySelectorAll(COVERING)].some((c) => c !== tip && !c.contains(element ?? null));
      if (!element || !element.isConnected || where(element) !== shownAt || covered) {
        hide();
        return;
      }
      watch();
    });
  }

  function show(): void {
    if (!taken || !taken.title.trim()) return;
    const { element, title } = taken;
    if (doc.querySelector(COVERING) && !element.closest(COVERING)) return;
    tip.textContent = title;
    tip.hidden = false;
    const box = element.getBoundingClientRect();
    const place = placeTooltip(box, { width: tip.offsetWidth, height: tip.offsetHeight }, { width: view.innerWidth, height: view.innerHeight });
    tip.style.left = `${place.left}px`;
    tip.style.top = `${place.top}px`;
    shownAt = where(element);
    watch();
  }

  function onOver(event: PointerEvent): void {
    if (event.pointerType !== "mouse" || !(event.target instanceof Element)) return;
    if (taken?.element.contains(event.target)) return;
    const target = event.target.closest("[title]");
    release();
    if (!target) return;
    take(target);
    timer = view.setTimeout(show, SHOW_DELAY_MS);
  }

  function onOut(event: PointerEvent): void {
    if (!taken) return;
    const next = event.relatedTarget instanceof Node ? event.relatedTarget : null;
    if (next && taken.element.contains(next)) return;
    release();
  }

  function onMove(): void {
    // A title set again while pointed at (a text that changed) is taken again.
    const element = taken?.element;
    if (element?.hasAttribute("title")) {
      const wasShown = !tip.hidden;
      release();
      take(element);
      if (wasShown) show();
    }
  }

  // Pressed, the element shows no tooltip until the mouse leaves it; its
  // title stays off meanwhile, so the web view shows none either.
  const onPress = hide;

  const options = { capture: true, passive: true } as const;
  const listeners: [string, (event: Event) => void][] = [
    ["pointerover", onOver as (event: Event) => void],
    ["pointerout", onOut as (event: Event) => void],
    ["pointermove", onMove as (event: Event) => void],
    ["pointerdown", onPress],
    ["keydown", onPress],
    ["wheel", onPress],
    ["scroll", hide],
  ];
  for (const [type, listener] of listeners) doc.addEventListener(type, listener, options);
  view.addEventListener("blur", release);
  return () => {
    release();
    for (const [type, listener] of listeners) doc.removeEventListener(type, listener, options);
    view.removeEventListener("blur", release);
    tip.remove();
  };
}
