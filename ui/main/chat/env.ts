// The chat view's links to the rest of the main window: the frame's navigation
// and live channel, and the thread sidebar's state and header pieces.

import type { ExternalThread } from "../../core/api";
import { externalView } from "../threads/threadActions";

export {
  setTabDirect,
  clearDetail,
  closeDrawer,
  showToast,
  openLightbox,
  touchLayout,
  liveStatus,
  liveErrorText,
  sendFrame,
  isSocketOpen,
} from "../frame/facade";
export {
  reloadThreads,
  organizeOnLeave,
  leaveExternalView,
  clearSearch,
  applyTagFilter,
} from "../threads/threadActions";
export { ConversationActions, ThreadTitle, ExternalViewBanner } from "../threads";

/** The thread from another channel being viewed, or null. */
export function viewedExternal(): ExternalThread | null {
  return externalView() ?? null;
}
