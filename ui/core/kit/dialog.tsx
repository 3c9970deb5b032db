// Dialogs: a named box over the page. Modal ones keep the focus inside, hide
// the rest of the page from assistive technology and give the focus back on
// close (Kobalte's dialog); non-modal ones leave the page usable. Open dialogs
// stack, and the Back button closes the top one like Escape does.
import "./overlays.css";
import { Dialog as KDialog } from "@kobalte/core/dialog";
import { Show, createEffect, onCleanup, type JSX } from "solid-js";
import { trackLayer } from "../modal";

export interface DialogProps {
  open: boolean;
  /** Called with false on Escape, a press outside, or Back. */
  onOpenChange: (open: boolean) => void;
  /** The dialog's name, shown as its heading. */
  title: JSX.Element;
  /** Announced as an alert dialog (a question that needs an answer). */
  alert?: boolean;
  /** Default true. A non-modal dialog leaves the page below usable. */
  modal?: boolean;
  /** Class names of the box (besides `kit-dialog`). */
  class?: string;
  /** The element that takes the focus on open; default the first control. */
  initialFocus?: () => HTMLElement | null | undefined;
  children: JSX.Element;
}

export function Dialog(props: DialogProps) {
  createEffect(() => {
    if (!props.open) return;
    onCleanup(trackLayer(() => props.onOpenChange(false)));
  });
  const modal = () => props.modal !== false;
  return (
    <KDialog open={props.open} onOpenChange={props.onOpenChange} modal={modal()} preventScroll={false}>
      <KDialog.Portal>
        <Show when={modal()}>
          <KDialog.Overlay class="kit-dialog-backdrop" />
        </Show>
        <div class="kit-dialog-frame" classList={{ modeless: !modal() }}>
          <KDialog.Content
            class={`kit-dialog ${props.class ?? ""}`}
            role={props.alert ? "alertdialog" : "dialog"}
            onOpenAutoFocus={(event) => {
              const target = props.initialFocus?.();
              if (!target) return;
              event.preventDefault();
              target.focus();
            }}
          >
            <KDialog.Title class="kit-dialog-title">{props.title}</KDialog.Title>
            {props.children}
          </KDialog.Content>
        </div>
      </KDialog.Portal>
    </KDialog>
  );
}
