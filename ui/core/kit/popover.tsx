// A pop-over: a panel anchored to the control that opened it, turned to the
// other side when it would leave the window (Kobalte's popover with its
// floating placement). Escape and a press outside close it and the focus goes
// back to the opener. The date picker and the chip pickers sit in one.
import "./overlays.css";
import { Popover as KPopover } from "@kobalte/core/popover";
import type { JSX } from "solid-js";

export type Placement = "bottom-start" | "bottom-end" | "top-start" | "top-end" | "bottom" | "top";

export interface PopoverProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The opener's content; it becomes a button with `triggerClass`. Without it the panel hangs from `anchor`. */
  trigger?: JSX.Element;
  /** The element the panel hangs from when the opener lives elsewhere (a row's chip opened from a menu too). */
  anchor?: HTMLElement;
  triggerClass?: string;
  /** The opener's accessible name, when its content has none (an icon). */
  triggerLabel?: string;
  /** The panel's accessible name. */
  label: string;
  placement?: Placement;
  /** Class names of the panel (besides `kit-popover`). */
  class?: string;
  children: JSX.Element;
}

export function Popover(props: PopoverProps) {
  return (
    <KPopover
      open={props.open}
      onOpenChange={props.onOpenChange}
      placement={props.placement ?? "bottom-start"}
      gutter={4}
      flip
      shift={8}
      modal={false}
      anchorRef={() => props.anchor}
    >
      {"trigger" in props && (
        <KPopover.Trigger class={props.triggerClass} aria-label={props.triggerLabel} title={props.triggerLabel}>
          {props.trigger}
        </KPopover.Trigger>
      )}
      <KPopover.Portal>
        <KPopover.Content
          class={`kit-popover ${props.class ?? ""}`}
          aria-label={props.label}
          onPointerDownOutside={(event) => {
            // A press on the anchor is its own to handle (it toggles the panel).
            if (props.anchor?.contains(event.target as Node)) event.preventDefault();
          }}
        >
          {props.children}
        </KPopover.Content>
      </KPopover.Portal>
    </KPopover>
  );
}
