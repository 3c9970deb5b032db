// The main-window operations the thread views call: the frame's facade, the
// chat's conversation operations that the frame relays, and the attention
// state. Gathered here so the thread code has one seam to the rest of the
// window (and tests one module to stand in for).
import { runHook } from "../frame/registry";

export {
  clearDetail,
  closeDrawer,
  closePreview,
  detail,
  liveStatus,
  memoMode,
  openAgentTask,
  openConversation as openThread,
  openDrawer,
  openMemo,
  refreshTabData,
  scrollChatToBottom as scrollToBottom,
  setTabDirect,
  showToast,
  startNewConversation as startNewThread,
  switchMemoMode,
} from "../frame/facade";
export { isThreadUnread } from "../attention";

/** Loads a conversation's messages into the chat ("bottom", "restore" or a line to highlight). */
export function loadThreadMessages(id: string, mode?: unknown): Promise<void> {
  return Promise.resolve(runHook("loadConversationMessages", id, mode)).then(() => undefined);
}
