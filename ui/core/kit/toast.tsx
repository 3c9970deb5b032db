// Short notices at the foot of the window ("Copied", "Saved to memos"), with
// an optional action such as "Undo". One shows at a time: a newer one takes
// its place and starts its time afresh.
//
// The toasts themselves are drawn by Kobalte's toast (toastRegion.tsx), which
// is kept out of the first script: the region loads soon after the first
// screen, and a toast asked for before that shows once it is there.
import "./overlays.css";
import { Suspense, lazy } from "solid-js";

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface ToastOptions {
  /** A button on the toast; pressing it runs `run` and dismisses the toast. */
  action?: ToastAction;
  /** How long it stays, in milliseconds, not counting the time the pointer or focus rests on it. */
  duration?: number;
}

const loadRegion = () => import("./toastRegion");
const Region = lazy(loadRegion);

/** Where the toasts appear; once per page. `label` names it for screen readers. */
export function ToastRegion(props: { label: string }) {
  return (
    <Suspense>
      <Region label={props.label} />
    </Suspense>
  );
}

/** Shows `text` as a toast (politely announced). */
export function showToast(text: string, options: ToastOptions = {}): void {
  void loadRegion().then((region) => region.show(text, options));
}
