// Shared fixtures of the thread tests.
import type { Thread } from "../../core/api";
import { chatState } from "../../core/stores/chatState";

export function thread(id: string, updated_at = new Date().toISOString(), more: Partial<Thread> = {}): Thread {
  return { id, title: `Title ${id}`, created_at: updated_at, updated_at, message_count: 2, tags: [], ...more };
}

/** Puts the page's chat state back to an empty window. */
export function resetChatState(activeId = ""): void {
  chatState.setThreads([]);
  for (const id of [...chatState.localThreads().keys()]) chatState.deleteLocalThread(id);
  chatState.setLines([]);
  chatState.clearRunning();
  chatState.setFreshId(null);
  chatState.setActiveId(activeId);
}

export function localOnly(id: string): void {
  chatState.setLocalThread(id, { meta: thread(id), lines: [{ role: "user", text: "hi" }] });
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
