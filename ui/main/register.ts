// The main area's entry in the frame's table: the Chats tab (thread list and
// chat) and the hooks through which the frame reaches conversations, threads
// and attention.
import type { AreaEntry } from "./frame/facade";
import { ChatView } from "./chat/ChatView";
import {
  discussMemo,
  loadThreadMessages,
  openThread,
  scrollToBottom,
  sendSkillComment,
  startNewThread,
  type LoadMode,
} from "./chat/chatActions";
import { handlePaletteSubmit } from "./chat/paletteHandover";
import { refreshChatTabData, reloadThreadsAndShownMessages } from "./chat/tabData";
import { ThreadSidebar } from "./threads/ThreadSidebar";
import {
  focusSearch,
  openThreadByLink,
  organizeOnLeave,
  reloadExternalThreads,
  reloadThreads,
  startThreadClock,
} from "./threads/threadActions";
import { bounceDock, notifyAlways, notifyIfUnfocused, onReplyArrived, sidebarDots } from "./attention";

export const mainArea: AreaEntry = {
  name: "main",
  // The chat is the first screen: it is part of the initial script, not a chunk.
  panes: { chat: { sidebar: ThreadSidebar, main: ChatView } },
  hooks: {
    refreshChatTab: refreshChatTabData,
    catchUpChat: reloadThreadsAndShownMessages,
    organizeOnLeave,
    reloadThreads,
    reloadExternalThreads,
    startClocks: startThreadClock,
    openThreadLink: openThreadByLink,
    openConversation: openThread,
    startNewConversation: startNewThread,
    discussMemo,
    sendSkillComment,
    loadConversationMessages: (id, mode) => loadThreadMessages(id, mode as LoadMode),
    scrollChatToBottom: scrollToBottom,
    focusSearch,
    handlePaletteSubmit,
    onReplyArrived,
    notifyAlways,
    notifyIfUnfocused,
    bounceDock,
    tabDot: (which) => {
      const dots = sidebarDots();
      return (which === "chat" && dots.chat) || (which === "agent" && dots.agent) || (which === "settings" && dots.settings);
    },
  },
};
