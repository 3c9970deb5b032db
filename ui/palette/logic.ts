// The quick palette: key rules and the submit sequence as data plus a small runner.

import { PALETTE_SUBMIT_EVENT } from "../core/bridge";
import { isImeComposing, type TextKeyEvent } from "../core/composerKeys";

export { PALETTE_SUBMIT_EVENT };
export const MAIN_WINDOW_LABEL = "main";

export interface PaletteSubmission {
  text: string;
  conversation_id: string;
}

/** Enter (not while composing) submits; Escape hides. Both prevent the default. */
export function paletteKeyAction(event: TextKeyEvent): "submit" | "hide" | null {
  if (event.key === "Escape") return "hide";
  if (event.key === "Enter" && !isImeComposing(event)) return "submit";
  return null;
}

export type PaletteStep =
  | { op: "clearInput" }
  | { op: "emit"; event: typeof PALETTE_SUBMIT_EVENT; payload: PaletteSubmission }
  | { op: "showWindow"; label: typeof MAIN_WINDOW_LABEL }
  | { op: "focusWindow"; label: typeof MAIN_WINDOW_LABEL }
  | { op: "hidePalette" };

/** The steps of a submission, or null for a blank input (nothing happens, the field keeps its text). */
export function paletteSubmitSteps(input: string, newConversationId: () => string): PaletteStep[] | null {
  const text = input.trim();
  if (text === "") return null;
  return [
    { op: "clearInput" },
    { op: "emit", event: PALETTE_SUBMIT_EVENT, payload: { text, conversation_id: newConversationId() } },
    { op: "showWindow", label: MAIN_WINDOW_LABEL },
    { op: "focusWindow", label: MAIN_WINDOW_LABEL },
    { op: "hidePalette" },
  ];
}

export interface PaletteOps {
  clearInput(): void;
  emit(event: string, payload: PaletteSubmission): Promise<void> | void;
  /** Shows the window with that label; resolves false (or rejects) when there is no such window. */
  showWindow(label: string): Promise<boolean | void> | boolean | void;
  focusWindow(label: string): Promise<void> | void;
  hidePalette(): Promise<void> | void;
}

/**
 * Runs the steps in order. A failing step (or a main window that is not found) skips the
 * steps up to hiding; the palette is hidden in every case and a failure to hide is ignored.
 */
export async function runPaletteSteps(steps: readonly PaletteStep[], ops: PaletteOps): Promise<void> {
  const hide = steps.some((s) => s.op === "hidePalette");
  try {
    for (const step of steps) {
      if (step.op === "hidePalette") break;
      if (step.op === "clearInput") ops.clearInput();
      else if (step.op === "emit") await ops.emit(step.event, step.payload);
      else if (step.op === "showWindow") {
        if ((await ops.showWindow(step.label)) === false) break;
      } else await ops.focusWindow(step.label);
    }
  } catch {
    // nothing is shown in the palette; it still gets out of the way
  } finally {
    if (hide) {
      try {
        await ops.hidePalette();
      } catch {
        // ignored
      }
    }
  }
}
