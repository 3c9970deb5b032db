// Clicks on links inside rendered content (chat lines, the streamed answer, previews).
import { handleRenderedLinkClick } from "../../core/render";
import { openAgentTask, openFilePath } from "./navigation";
import { callHook } from "./registry";

/** Elements that hold rendered Markdown; links elsewhere keep their own behaviour. */
const RENDERED = ".message-body, .markdown-body";

/**
 * One delegated handler for the main area: task, thread and file links open
 * inside the window; web links open in the system browser on the desktop.
 */
export function handleContentClick(event: MouseEvent): void {
  if (event.defaultPrevented || event.button !== 0) return;
  const target = event.target as Element | null;
  const start = target && target.nodeType === 1 ? target : (target as Node | null)?.parentElement;
  if (!start?.closest(RENDERED)) return;
  handleRenderedLinkClick(event, {
    agentTask: (id) => void openAgentTask(id),
    thread: (id) => void callHook("openThreadLink", id),
    file: (path) => void openFilePath(path),
  });
}

/** Enter on a focused in-app link (it has no address, so the browser would not click it) opens it like a click. */
export function handleContentKey(event: KeyboardEvent): void {
  if (event.defaultPrevented || event.key !== "Enter" || event.isComposing) return;
  const target = event.target as Element | null;
  if (!(target instanceof HTMLElement) || !target.matches("a[role='link']") || !target.closest(RENDERED)) return;
  event.preventDefault();
  target.click();
}
