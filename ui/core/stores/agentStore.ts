import { createRoot } from "solid-js";
import * as api from "../api";
import { errorText } from "../gateway";
import { t } from "../i18n";
import { createAgentStore, type AgentStore, type KeyValueStore } from "./createAgentStore";

export { createAgentStore, readSeenList, SEEN_TASKS_KEY, ATTENTION_STATUSES } from "./createAgentStore";
export type { AgentStore, AgentStoreApi, DiscussionState, GenerateOutcome, TerminalEvent, TerminalListener } from "./createAgentStore";

function localStore(): KeyValueStore | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The page's one agent store; it lives as long as the page and survives route changes. */
export const agentStore: AgentStore = createRoot(() =>
  createAgentStore({
    api,
    defaultSettings: api.DEFAULT_AGENT_SETTINGS,
    storage: localStore(),
    t,
    errorText,
  }),
);

export const {
  mentions,
  unread,
  tasks,
  connections,
  providers,
  briefing,
  settings,
  morningBusy,
  morningError,
  isUnseen,
  unseenCount,
  markSeen,
  markUnseen,
  discussionMessages,
  discussionPending,
  discussionLoading,
  discussionError,
  loadDiscussion,
  refreshDiscussion,
  setDiscussionMessages,
  sendDiscussion,
  projectSummaryRunning,
  projectDetail,
  projectActiveTab,
  setProjectActiveTab,
  regenerateProject,
  refreshMentions,
  refreshTasks,
  refreshConnections,
  refreshBriefing,
  refreshSettings,
  refreshAll,
  refreshProjectDetail,
  generateMorning,
  onTerminalEvent,
  emitTerminalEvent,
} = agentStore;
