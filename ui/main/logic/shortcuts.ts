// Window-wide keyboard shortcuts of the main window.

import { TABS, type Tab } from "./navigation";

export interface ShortcutKeyEvent {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey?: boolean;
}

export interface ShortcutContext {
  /** macOS uses ⌘ (Meta) as the primary modifier; other platforms use Ctrl. */
  isMac: boolean;
  tab: Tab;
  lightboxOpen: boolean;
}

export type ShortcutAction =
  | { kind: "closeLightbox" }
  | { kind: "switchTab"; tab: Tab }
  | { kind: "newMemo" }
  /** switch to the Chats tab, then start a new thread */
  | { kind: "newThread" }
  /** switch to the Chats tab, then focus the history search */
  | { kind: "focusSearch" };

/**
 * Maps a key press to its action, or null when the press is not a shortcut.
 * Every non-null result means the caller prevents the default action.
 * A press holding the other modifier (Ctrl on macOS, Meta elsewhere) or Alt is ignored;
 * Shift is not looked at.
 */
export function shortcutFor(event: ShortcutKeyEvent, ctx: ShortcutContext): ShortcutAction | null {
  if (event.key === "Escape") return ctx.lightboxOpen ? { kind: "closeLightbox" } : null;

  const primary = ctx.isMac ? event.metaKey : event.ctrlKey;
  const other = ctx.isMac ? event.ctrlKey : event.metaKey;
  if (!primary || other || event.altKey) return null;

  const key = event.key.toLowerCase();
  if (/^[1-9]$/.test(key)) {
    const tab = TABS[Number(key) - 1];
    return tab ? { kind: "switchTab", tab } : null;
  }
  if (key === "n") return ctx.tab === "memo" ? { kind: "newMemo" } : { kind: "newThread" };
  if (key === "f") return { kind: "focusSearch" };
  return null;
}
