// Threads that live in outside chat channels: the list, reading one here, and
// turning it into an ordinary thread (import) when it is continued or acted on.

import { batch } from "solid-js";
import { fetchExternalThreadMessages, importExternalThread, type ExternalThread } from "../../core/api";
import { chatState } from "../../core/stores/chatState";
import { messagesToLines } from "../logic/chatLines";
import { externalView, sameExternal, setExternalView } from "./externalState";
import { clearSearch } from "./searchState";
import { reloadThreads } from "./threadListActions";
import { loadThreadMessages, scrollToBottom } from "./windowOps";

export {
  externalThreads,
  externalExpanded,
  setExternalExpanded,
  externalView,
  sameExternal,
  reloadExternalThreads,
  leaveExternalView,
} from "./externalState";

/** Shows an outside thread's messages in the chat view; the active conversation stays as it is. */
export async function viewExternalThread(thread: ExternalThread): Promise<void> {
  batch(() => {
    setExternalView(thread);
    clearSearch();
    chatState.setLines([]);
  });
  let lines: ReturnType<typeof messagesToLines> = [];
  try {
    lines = messagesToLines(await fetchExternalThreadMessages(thread.channel, thread.id));
  } catch {
    lines = [];
  }
  // The user may have moved on while the messages were loading.
  if (externalView() !== thread) return;
  chatState.setLines(lines);
  scrollToBottom();
}

async function importViewed(viewed: ExternalThread): Promise<string> {
  const id = await importExternalThread(viewed.channel, viewed.id);
  if (id === "") throw new Error("import failed");
  batch(() => {
    if (externalView() === viewed) setExternalView(null);
    chatState.setActiveId(id);
  });
  return id;
}

/**
 * Imports the viewed outside thread, leaves the view and makes the new
 * conversation active; the thread list reloads in the background. Resolves with
 * the conversation to write to (the active one when nothing is viewed) and
 * rejects when the import fails, keeping the view.
 */
export async function importViewedExternalThread(): Promise<string> {
  const viewed = externalView();
  if (!viewed) return chatState.activeId();
  const id = await importViewed(viewed);
  void reloadThreads();
  return id;
}

/** "Continue here": import, reload the list, then show the imported conversation. Failures keep the view. */
export async function continueExternalThread(): Promise<void> {
  const viewed = externalView();
  if (!viewed) return;
  let id: string;
  try {
    id = await importViewed(viewed);
  } catch {
    return;
  }
  chatState.clearStreamed();
  chatState.setProgressLine("");
  await reloadThreads();
  await loadThreadMessages(id, "bottom");
}

/** The conversation a whole-conversation action works on; a viewed outside thread is imported first. */
export async function conversationIdForAction(): Promise<string> {
  const viewed = externalView();
  if (!viewed) return chatState.activeId();
  const id = await importViewed(viewed);
  await reloadThreads();
  await loadThreadMessages(id, "bottom");
  return id;
}
