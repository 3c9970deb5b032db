// Keyboard and focus handling shared by the "⋯" menus of the thread rows and
// the chat header: the menu opens with its first item focused, arrows and
// Home/End move between the items, Tab leaves it (closing it), Escape closes it
// and gives the focus back to its button.

import { menuKeyTarget } from "../logic/menuKeys";

export interface PopupMenu {
  /** The "⋯" button (ref). */
  trigger: (el: HTMLElement) => void;
  /** The element holding the button and the open menu (ref). */
  wrapper: (el: HTMLElement) => void;
  toggle: () => void;
  /** Closes the menu; with `returnFocus` the button takes the focus. */
  close: (returnFocus?: boolean) => void;
  onKeyDown: (event: KeyboardEvent) => void;
  onFocusOut: (event: FocusEvent) => void;
}

/** The shown items of the open menu, in order (items hidden by the layout are skipped). */
function menuItems(wrapper: HTMLElement | undefined): HTMLElement[] {
  if (!wrapper) return [];
  return [...wrapper.querySelectorAll<HTMLElement>('[role="menuitem"]')].filter((item) => getComputedStyle(item).display !== "none");
}

export function createPopupMenu(isOpen: () => boolean, setOpen: (open: boolean) => void): PopupMenu {
  let button: HTMLElement | undefined;
  let holder: HTMLElement | undefined;

  const close = (returnFocus = false) => {
    if (!isOpen()) return;
    setOpen(false);
    if (returnFocus) button?.focus();
  };

  return {
    trigger: (el) => (button = el),
    wrapper: (el) => (holder = el),
    toggle() {
      if (isOpen()) {
        setOpen(false);
        return;
      }
      setOpen(true);
      // The items exist once the open state has rendered.
      queueMicrotask(() => menuItems(holder)[0]?.focus());
    },
    close,
    onKeyDown(event) {
      if (!isOpen() || event.isComposing) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        close(true);
        return;
      }
      // A select inside the menu keeps its own arrow keys.
      if (event.target instanceof HTMLSelectElement) return;
      const items = menuItems(holder);
      const current = items.indexOf(document.activeElement as HTMLElement);
      const target = menuKeyTarget(event.key, current, items.length);
      if (target === null) return;
      event.preventDefault();
      items[target].focus();
    },
    onFocusOut(event) {
      // Focus moved on to something outside (Tab, or a click on another
      // control): the menu closes. A press on nothing focusable leaves it to
      // the backdrop.
      const next = event.relatedTarget;
      if (next instanceof Node && holder && !holder.contains(next)) close(false);
    },
  };
}
