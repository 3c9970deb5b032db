import { isDesktop, openExternalUrl } from "../gateway";

export type RenderedLink =
  | { kind: "agentTask"; id: string }
  | { kind: "thread"; id: string }
  | { kind: "file"; path: string }
  | { kind: "web"; url: string };

/** What a click inside rendered HTML points at, from the nearest enclosing link. */
export function renderedLinkAt(target: EventTarget | null): RenderedLink | null {
  const node = target as Node | null;
  const start = node && node.nodeType === 1 ? (node as Element) : (node?.parentElement ?? null);
  const link = start?.closest("a");
  if (!link) return null;
  const task = link.getAttribute("data-agent-task");
  if (task) return { kind: "agentTask", id: task };
  const thread = link.getAttribute("data-thread");
  if (thread) return { kind: "thread", id: thread };
  const file = link.getAttribute("data-file");
  if (file) return { kind: "file", path: file };
  const href = link.getAttribute("href") ?? "";
  if (/^https?:\/\//i.test(href)) return { kind: "web", url: href };
  return null;
}

export interface RenderedLinkHandlers {
  agentTask?: (id: string) => void;
  thread?: (id: string) => void;
  file?: (path: string) => void;
}

function viewHandler(link: Exclude<RenderedLink, { kind: "web" }>, handlers: RenderedLinkHandlers) {
  switch (link.kind) {
    case "agentTask":
      return handlers.agentTask && (() => handlers.agentTask?.(link.id));
    case "thread":
      return handlers.thread && (() => handlers.thread?.(link.id));
    case "file":
      return handlers.file && (() => handlers.file?.(link.path));
  }
}

/**
 * Routes a click on rendered content: task, thread and file links go to the
 * given handlers (a view leaves out the kinds it does not open); web links
 * open in the system browser on the desktop and keep their own behaviour in a
 * browser. Returns true when the click was taken over.
 */
export function handleRenderedLinkClick(event: MouseEvent, handlers: RenderedLinkHandlers): boolean {
  const link = renderedLinkAt(event.target);
  if (!link) return false;
  if (link.kind === "web") {
    if (!isDesktop()) return false;
    event.preventDefault();
    openExternalUrl(link.url).catch(() => {});
    return true;
  }
  const open = viewHandler(link, handlers);
  if (!open) return false;
  event.preventDefault();
  open();
  return true;
}
