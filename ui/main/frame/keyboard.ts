// Window-wide keyboard shortcuts of the main window.
import { shortcutFor, type ShortcutAction } from "../logic/shortcuts";
import { newMemo, switchTab, tab } from "./navigation";
import { runHook } from "./registry";
import { closeLightbox, lightbox } from "./windowState";

/** ⌘ is the primary modifier on Apple systems, Ctrl elsewhere. */
export function isApplePlatform(nav: { platform?: string; userAgent?: string } | undefined = globalThis.navigator): boolean {
  if (!nav) return false;
  return /Mac|iPhone|iPad|iPod/i.test(nav.platform || nav.userAgent || "");
}

async function run(action: ShortcutAction): Promise<void> {
  switch (action.kind) {
    case "closeLightbox":
      closeLightbox();
      return;
    case "switchTab":
      await switchTab(action.tab);
      return;
    case "newMemo":
      newMemo();
      return;
    case "newThread":
      await switchTab("chat");
      runHook("startNewConversation");
      return;
    case "focusSearch":
      await switchTab("chat");
      runHook("focusSearch");
      return;
  }
}

/** The window's keydown listener; a handled press never reaches the page's default. */
export function handleShortcutKey(event: KeyboardEvent, isMac: boolean = isApplePlatform()): void {
  if (event.defaultPrevented) return;
  const action = shortcutFor(event, { isMac, tab: tab(), lightboxOpen: lightbox() !== null });
  if (!action) return;
  event.preventDefault();
  void run(action).catch(() => {});
}
