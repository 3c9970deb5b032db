import { createSignal } from "solid-js";
import { errorText } from "../gateway";

export type SaveState = "idle" | "saving" | "saved" | "error";

export interface SaveStatus {
  status: () => SaveState;
  feedback: () => string;
  markSaving(): void;
  markSaved(text: string, delayMs?: number): void;
  markError(failure: unknown): void;
  resetFeedback(): void;
  setStatus(status: SaveState): void;
  setFeedback(text: string): void;
}

/** Saving / saved / error feedback for a settings pane. */
export function saveStatus(): SaveStatus {
  const [status, setStatusSignal] = createSignal<SaveState>("idle");
  const [feedback, setFeedback] = createSignal("");
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancelTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  const setStatus = (next: SaveState) => {
    cancelTimer();
    setStatusSignal(next);
  };
  return {
    status,
    feedback,
    markSaving() {
      setStatus("saving");
      setFeedback("");
    },
    markSaved(text, delayMs = 1500) {
      setStatus("saved");
      setFeedback(text);
      timer = setTimeout(() => {
        timer = undefined;
        setStatusSignal("idle");
      }, delayMs);
    },
    markError(failure) {
      setStatus("error");
      setFeedback(errorText(failure));
    },
    resetFeedback() {
      setStatus("idle");
      setFeedback("");
    },
    setStatus,
    setFeedback: (text: string) => void setFeedback(text),
  };
}
