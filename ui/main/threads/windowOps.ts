// The main-window operations of the frame, the chat view and the attention
// wiring that the thread views call. Gathered here so the thread code has one
// seam to the rest of the window (and tests one module to stand in for).

export { loadThreadMessages, openThread, scrollToBottom, startNewThread } from "../chat/chatActions";
export {
  clearDetail,
  closeDrawer,
  closePreview,
  detail,
  memoMode,
  openAgentTask,
  openDrawer,
  openMemo,
  refreshTabData,
  setTabDirect,
  showToast,
  switchMemoMode,
} from "../frame/navigation";
export { liveStatus } from "../frame/mainChannel";
export { isThreadUnread } from "../attention";
