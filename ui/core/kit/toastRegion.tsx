// The toast region and its toasts, on Kobalte's toast: the region is a named
// landmark (F8 moves the focus there), each toast is announced politely, and
// its time stands still while the pointer or the focus is on it. Loaded apart
// from the first script (see toast.tsx).
import { Toast, toaster } from "@kobalte/core/toast";
import { Show } from "solid-js";
import type { ToastOptions } from "./toast";

/** How long a plain toast stays. */
export const TOAST_MS = 1_600;
/** How long a toast with an action stays: long enough to reach its button. */
export const TOAST_ACTION_MS = 6_000;

let current: number | null = null;

export function show(text: string, options: ToastOptions): void {
  if (current !== null) toaster.dismiss(current);
  current = toaster.show((props) => (
    <Toast toastId={props.toastId} class="kit-toast" priority="low" duration={options.duration ?? (options.action ? TOAST_ACTION_MS : TOAST_MS)}>
      <Toast.Description class="kit-toast-text">{text}</Toast.Description>
      <Show when={options.action}>
        {(action) => (
          <button
            type="button"
            class="kit-toast-action"
            onClick={() => {
              toaster.dismiss(props.toastId);
              action().run();
            }}
          >
            {action().label}
          </button>
        )}
      </Show>
    </Toast>
  ));
}

export default function ToastRegion(props: { label: string }) {
  return (
    <Toast.Region class="kit-toast-region" aria-label={props.label}>
      <Toast.List class="kit-toast-list" />
    </Toast.Region>
  );
}
