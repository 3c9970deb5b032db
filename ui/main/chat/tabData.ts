// What the frame reloads for the Chats tab: the thread list, the shown
// conversation's messages and the threads from other channels.
import { chatState } from "../../core/stores/chatState";
import { loadThreadMessages } from "./chatActions";
import { externalView, reloadExternalThreads, reloadThreads } from "../threads/threadActions";

async function quiet(run: () => unknown): Promise<void> {
  try {
    await run();
  } catch {
    // background reloads keep the last data
  }
}

/** The conversation whose messages may be reloaded in the background, or null. */
function reloadableConversation(): string | null {
  const id = chatState.activeId();
  if (!id || externalView() || chatState.isRunning(id)) return null;
  return id;
}

/**
 * After (re)connecting and on resume: the thread list, and, while the Chats tab
 * shows a conversation of ours with no turn running, its messages at the
 * remembered scroll position.
 */
export function reloadThreadsAndShownMessages(currentTab: string): void {
  void quiet(reloadThreads);
  if (currentTab !== "chat") return;
  const id = reloadableConversation();
  if (!id) return;
  void quiet(() => loadThreadMessages(id, "restore"));
}

/**
 * The Chats tab's data: the threads from other channels; then the active
 * conversation's messages when none are loaded yet and the gateway lists it.
 */
export async function refreshChatTabData(): Promise<void> {
  await quiet(reloadExternalThreads);
  const id = reloadableConversation();
  if (!id || chatState.lines().length > 0) return;
  if (!chatState.threads().some((thread) => thread.id === id)) return;
  await quiet(() => loadThreadMessages(id, "bottom"));
}
