// The "⋯" menu: a button that opens a list of actions.
//
// The list's keyboard and focus rules come from Kobalte (menuList.tsx), which
// is too large for the first script: until it has loaded, which is soon after
// the first screen shows, the button is drawn alone, and a press on it opens
// the menu as soon as it is there.
import "./parts.css";
import "./overlays.css";
import { Suspense, createSignal, lazy, type JSX } from "solid-js";
import { MoreIcon } from "../icons";
import { menuTriggerClass } from "./button";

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

/** A set of choices of which one is on (a radio group): choosing one runs `onChange` and closes the menu. */
export interface MenuRadio {
  kind: "radio";
  /** The group's accessible name. */
  label: string;
  /** The option that is on now. */
  value: string;
  options: { value: string; label: JSX.Element }[];
  onChange: (value: string) => void;
}

/** An item that opens its own list beside the menu (a sub-menu), by the arrow right, Enter or a press. */
export interface MenuSub {
  kind: "sub";
  label: JSX.Element;
  /** Shown after the label, quieter: the current choice inside. */
  hint?: JSX.Element;
  items: MenuEntry[];
  class?: string;
  action?: string;
}

/** One entry of a menu; `false`, `null` and `undefined` are left out, so conditions read inline. */
export type MenuEntry = MenuItem | MenuRadio | MenuSub | false | null | undefined;

export interface MenuProps {
  /** The button's accessible name and tooltip. */
  label: string;
  /** Entries to show: actions, radio groups and sub-menus. */
  items: MenuEntry[];
  /** The menu's own accessible name; default `label`. */
  menuLabel?: string;
  /** Class names of the button (besides the kit's); a view's class only places it. */
  triggerClass?: string;
  /** The button's size: the icon button's 32 px, or its 24 px for dense rows. */
  size?: "sm" | "md";
  /** Borderless (the default), or outlined where it stands among outlined buttons. */
  variant?: "ghost" | "outline";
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
  let openedByKey = false;
  const hadFocus = () => focused;
  const stand = (
    <button
      type="button"
      class={menuTriggerClass(props.variant, props.size, props.triggerClass)}
      title={props.label}
      aria-label={props.label}
      aria-haspopup="true"
      aria-expanded="false"
      disabled={props.disabled}
      onFocus={() => (focused = true)}
      onBlur={() => (focused = false)}
      onPointerDown={() => (openedByKey = false)}
      onKeyDown={(event) => (openedByKey = event.key === "Enter" || event.key === " ")}
      onClick={() => setOpen(true)}
    >
      {props.trigger ?? <MoreIcon />}
    </button>
  );
  return (
    <Suspense fallback={stand}>
      <MenuList {...props} open={open()} onOpenChange={setOpen} takeFocus={hadFocus()} openedByKey={openedByKey} />
    </Suspense>
  );
}
