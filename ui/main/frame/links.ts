// Clicks on links inside rendered content (chat lines, the streamed answer, previews).
import { handleRenderedLinkClick } from "../../core/render";
import { openThreadByLink } from "../threads/threadActions";
import { openAgentTask, openFilePath } from "./navigation";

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
    thread: (id) => void Promise.resolve(openThreadByLink(id)).catch(() => {}),
    file: (path) => void openFilePath(path),
  });
}
