// Keys of the column views.
import { isImeComposing, type TextKeyEvent } from "../core/composerKeys";

export interface EscapeContext {
  /** A dialog is open: Escape is its own. */
  dialogOpen: boolean;
}

/**
 * Whether Escape leaves the column view: not while an input method composes,
 * not when something already took the key, not while a dialog is open and not
 * while typing in a terminal (Escape is a key the job receives).
 */
export function escapeLeavesView(
  event: TextKeyEvent & { defaultPrevented?: boolean; target?: EventTarget | null },
  context: EscapeContext,
): boolean {
  if (event.key !== "Escape") return false;
  if (isImeComposing(event) || event.defaultPrevented || context.dialogOpen) return false;
  const target = event.target;
  if (target && typeof (target as Element).closest === "function" && (target as Element).closest(".pm-terminal")) return false;
  return true;
}

export const MIN_COLUMNS = 2;
export const MAX_COLUMNS = 4;
export const INITIAL_COLUMNS = 3;
