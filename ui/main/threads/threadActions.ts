// What the rest of the main window calls on the thread list, the history search,
// the outside threads and the whole-conversation actions.

import { chatState } from "../../core/stores/chatState";

export {
  reloadThreads,
  reloadThreads as reloadThreadList,
  organizeOnLeave,
  openThreadByLink,
  openThreadByLink as openThreadLink,
  deleteThread,
  copyThread,
} from "./threadListActions";
export {
  renaming,
  renameText,
  setRenameText,
  activeThreadTitle,
  canRenameActive,
  startRename,
  cancelRename,
  commitRename,
  renameActiveThread,
} from "./rename";
export {
  searchText,
  searchHits,
  tagFilter,
  typeSearchText,
  clearSearchText,
  clearSearch,
  clearTagFilter,
  applyTagFilter,
  focusSearch,
} from "./searchState";
export {
  externalThreads,
  externalView,
  leaveExternalView,
  viewExternalThread,
  continueExternalThread,
  importViewedExternalThread,
  conversationIdForAction,
  reloadExternalThreads,
} from "./externalThreads";
export {
  actionInProgress,
  conversationActionsAvailable,
  createProposalsFromConversation,
  createMemoFromConversation,
  saveConversationToMemory,
} from "./conversationActions";
export { threadNow, tickThreadClock, startThreadClock } from "./threadClock";

/** Merges changed members of a thread (e.g. from a "thread_meta" event) into the list and the local cache. */
export function mergeThreadMeta(thread: { id?: string; [member: string]: unknown }): void {
  chatState.mergeThreadMeta(thread);
}
