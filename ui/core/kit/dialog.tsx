// Dialogs: a named box over the page. Modal ones keep the focus inside, make
// the rest of the page inert and give the focus back on close (Kobalte's
// dialog and layers.ts); non-modal ones leave the page usable and stay open
// while it is used. Open dialogs stack, and the Back button closes the top
// one like Escape does.
import "./overlays.css";
import { Dialog as KDialog } from "@kobalte/core/dialog";
import { Show, createComputed, createEffect, createSignal, onCleanup, untrack, type JSX } from "solid-js";
import { openLayer, type Layer } from "./layers";

/**
 * small: a question or a short form. wide: a document to read. large: a
 * framed view of fixed height. cover: a screen over the whole window.
 * picture: a picture over a dark veil.
 */
export type DialogSize = "small" | "wide" | "large" | "cover" | "picture";

interface Named {
  /** The dialog's name, shown as its heading. */
  title: JSX.Element;
  /** The heading names the dialog but is not shown. */
  hideTitle?: boolean;
  /** Class names of the heading (besides `kit-dialog-title`). */
  titleClass?: string;
  labelledBy?: undefined;
}

interface NamedByContent {
  /** The id of the heading inside the content that names the dialog. */
  labelledBy: string;
  title?: undefined;
  hideTitle?: undefined;
  titleClass?: undefined;
}

export type DialogProps = (Named | NamedByContent) & {
  open: boolean;
  /** Called with false on Escape, a press beside a modal dialog, or Back. */
  onOpenChange: (open: boolean) => void;
  /** Announced as an alert dialog (a question that needs an answer). */
  alert?: boolean;
  /** Default true. A non-modal dialog leaves the page below usable. */
  modal?: boolean;
  /** Default true. False: Escape, presses beside it and Back leave it open (a screen that must be finished). */
  closable?: boolean;
  /** Default small. */
  size?: DialogSize;
  /** Class names of the box (besides `kit-dialog`). */
  class?: string;
  /** The element that takes the focus on open; default the first control. */
  initialFocus?: () => HTMLElement | null | undefined;
  /** Where the focus goes on close; default the element that had it before the dialog opened. */
  returnFocus?: () => HTMLElement | null | undefined;
  onClick?: JSX.EventHandler<HTMLDivElement, MouseEvent>;
  children: JSX.Element;
};

export function Dialog(props: DialogProps) {
  const modal = () => props.modal !== false;
  const closable = () => props.closable !== false;
  const size = () => props.size ?? "small";
  const [root, setRoot] = createSignal<HTMLElement>();
  let layer: Layer | undefined;

  // The layer opens before the content renders, while the opener still has the focus.
  createComputed(() => {
    if (!props.open) return;
    const current = untrack(() =>
      openLayer({
        close: closable() ? () => props.onOpenChange(false) : undefined,
        returnFocus: () => props.returnFocus?.(),
      }),
    );
    layer = current;
    onCleanup(() => current.leave());
  });
  createEffect(() => {
    const el = root();
    if (props.open && el) layer?.setContainer(modal() ? el : null);
  });

  const keepOpen = (event: Event) => {
    if (!closable()) event.preventDefault();
  };
  return (
    <KDialog open={props.open} onOpenChange={props.onOpenChange} modal={modal()} preventScroll={false}>
      <KDialog.Portal ref={setRoot}>
        <Show when={modal() && size() !== "cover" && size() !== "picture"}>
          <KDialog.Overlay class="kit-dialog-backdrop" />
        </Show>
        <div class="kit-dialog-frame" classList={{ modeless: !modal() }}>
          <KDialog.Content
            class={`kit-dialog kit-dialog-${size()} ${props.class ?? ""}`}
            role={props.alert ? "alertdialog" : "dialog"}
            aria-labelledby={props.labelledBy}
            onClick={props.onClick}
            onOpenAutoFocus={(event) => {
              const target = props.initialFocus?.();
              if (!target) return;
              event.preventDefault();
              target.focus();
            }}
            onCloseAutoFocus={(event) => {
              event.preventDefault();
              layer?.restoreFocus();
            }}
            onEscapeKeyDown={(event) => {
              // Escape that ends an input method's composition is the input method's.
              if (event.isComposing || event.keyCode === 229) event.preventDefault();
              else keepOpen(event);
            }}
            onPointerDownOutside={keepOpen}
            // A non-modal dialog stays open while the page beside it is used.
            onInteractOutside={(event) => {
              if (!modal()) event.preventDefault();
            }}
          >
            <Show when={props.labelledBy === undefined}>
              <KDialog.Title class={`kit-dialog-title ${props.hideTitle ? "visually-hidden" : ""} ${props.titleClass ?? ""}`}>
                {props.title}
              </KDialog.Title>
            </Show>
            {props.children}
          </KDialog.Content>
        </div>
      </KDialog.Portal>
    </KDialog>
  );
}
