// Key rules of the chat composer, the thread rename field and the editors' save key.

export interface TextKeyEvent {
  key: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  isComposing?: boolean;
  keyCode?: number;
}

/** An input method is composing: the event says so, or reports key code 229. */
export function isImeComposing(event: TextKeyEvent): boolean {
  return event.isComposing === true || event.keyCode === 229;
}

/**
 * "send": prevent the default and send. "newline": let the text area insert the line break.
 * null: not an Enter press.
 */
export function composerKeyAction(event: TextKeyEvent, touchLayout: boolean): "send" | "newline" | null {
  if (event.key !== "Enter") return null;
  if (event.shiftKey || isImeComposing(event) || touchLayout) return "newline";
  return "send";
}

/** Enter commits and Escape cancels the rename (both prevent the default), except while composing. */
export function renameKeyAction(event: TextKeyEvent): "commit" | "cancel" | null {
  if (isImeComposing(event)) return null;
  if (event.key === "Enter") return "commit";
  if (event.key === "Escape") return "cancel";
  return null;
}

/** Ctrl+S (⌘S on a Mac) without Shift or Alt, outside a composition: save the open document. */
export function isSaveKey(event: TextKeyEvent): boolean {
  return (
    (event.ctrlKey === true || event.metaKey === true) &&
    !event.shiftKey &&
    !event.altKey &&
    event.key.toLowerCase() === "s" &&
    !isImeComposing(event)
  );
}
