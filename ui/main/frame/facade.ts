// The main window as the areas see it: navigation and the open item, the phone
// drawer, toasts and the lightbox, the live channel, dialogs, and the few
// operations one area offers another through the frame (opening a
// conversation, a thread link). Areas import this module, never another
// area's modules and never the frame's own.

export type { Detail, MemoMode, PreviewState, Tab } from "../logic/navigation";
export type { AreaEntry, FrameHooks, PaneEntry, PaneId } from "./registry";
export {
  backToProject,
  clearDetail,
  closePreview,
  detail,
  memoMode,
  newMemo,
  openAgentTask,
  openFilePath,
  openGrowImport,
  openGrowTheme,
  openMemo,
  openPreview,
  openProject,
  keepPlaceForRestart,
  openSchedules,
  openSettingsSection,
  openSkill,
  openTemplate,
  refreshTabData,
  rememberProject,
  rememberedProject,
  reloadTabData,
  setTabDirect,
  switchMemoMode,
  switchTab,
  tab,
} from "./navigation";
export {
  appInfo,
  closeDrawer,
  closeLightbox,
  drawerOpen,
  openDrawer,
  openLightbox,
  touchLayout,
  updateAvailable,
  windowFocused,
} from "./windowState";
export { LastKnownMark } from "./LastKnownMark";
export { isSocketOpen, listsUnknown, liveErrorText, liveStatus, sendFrame } from "./mainChannel";
export { confirmDialog, promptDialog } from "../../core/dialogs";
export { showToast } from "../../core/kit/toast";

export { settingsSectionKeys, settingsSectionView } from "./registry";

import { callHook, runHook } from "./registry";

/** Shows a conversation in the chat, optionally scrolled to one line. */
export function openConversation(id: string, highlight?: string): void {
  runHook("openConversation", id, highlight);
}

/** Starts a new, empty conversation. */
export function startNewConversation(): void {
  runHook("startNewConversation");
}

/** Opens a new conversation with the memo attached, ready for the user's message. */
export function discussMemo(filename: string, title: string, content: string): void {
  runHook("discussMemo", filename, title, content);
}

/** Sends a comment about a skill in a new conversation; settles when it was sent. */
export function sendSkillComment(text: string): Promise<unknown> {
  return callHook("sendSkillComment", text);
}

/** Opens the conversation an in-app thread link names. */
export function openThreadLink(id: string): Promise<unknown> {
  return callHook("openThreadLink", id);
}

export function scrollChatToBottom(): void {
  runHook("scrollChatToBottom");
}
