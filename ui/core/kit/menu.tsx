// The "⋯" menu: a button that opens a list of actions.
//
// The list's keyboard and focus rules come from Kobalte (menuList.tsx), which
// is too large for the first script: until it has loaded, which is soon after
// the first screen shows, the button is drawn alone, and a press on it opens
// the menu as soon as it is there.
import "./overlays.css";
import { Suspense, createSignal, lazy, type JSX } from "solid-js";
import { MoreIcon } from "../icons";

export interface MenuItem {
  label: JSX.Element;
  onSelect: () => void;
  /** Deletes or discards something: drawn in the danger colour. */
  danger?: boolean;
  /** Unavailable for now: stays reachable by the arrows (so it can be read) but does nothing. */
  disabled?: boolean;
  /** Extra class names, for views that style or find one entry. */
  class?: string;
  /** A name for the entry (its data-action), for views and tests that find it. */
  action?: string;
}

export interface MenuProps {
  /** The button's accessible name and tooltip. */
  label: string;
  /** Items to show; `false`, `null` and `undefined` entries are left out, so conditions read inline. */
  items: (MenuItem | false | null | undefined)[];
  /** The menu's own accessible name; default `label`. */
  menuLabel?: string;
  /** Class names of the button (besides `kit-menu-trigger`). */
  triggerClass?: string;
  /** Class names of the pop-up list (besides `kit-menu`). */
  class?: string;
  /** What the button shows; default the "⋯" icon. */
  trigger?: JSX.Element;
  /** Controls below the items (a select), kept out of the arrow-key order of the items. */
  extra?: JSX.Element;
  /** The button cannot be pressed (the view is busy). */
  disabled?: boolean;
  placement?: "bottom-end" | "bottom-start" | "top-end" | "top-start";
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}

const MenuList = lazy(() => import("./menuList"));

export function Menu(props: MenuProps) {
  // Open state of a menu its view does not steer.
  const [ownOpen, setOwnOpen] = createSignal(false);
  const open = () => props.open ?? ownOpen();
  const setOpen = (value: boolean) => {
    setOwnOpen(value);
    props.onOpenChange?.(value);
  };
  let focused = false;
  const hadFocus = () => focused;
  const stand = (
    <button
      type="button"
      class={`kit-menu-trigger ${props.triggerClass ?? ""}`}
      title={props.label}
      aria-label={props.label}
      aria-haspopup="true"
      aria-expanded="false"
      disabled={props.disabled}
      onFocus={() => (focused = true)}
      onBlur={() => (focused = false)}
      onClick={() => setOpen(true)}
    >
      {props.trigger ?? <MoreIcon />}
    </button>
  );
  return (
    <Suspense fallback={stand}>
      <MenuList {...props} open={open()} onOpenChange={setOpen} takeFocus={hadFocus()} />
    </Suspense>
  );
}
