import { batch } from "solid-js";
import type { TerminalEvent } from "../stores/createAgentStore";
import { NO_RESPONSE_TEXT, type ChatLine, type ChatState } from "../stores/chatState";
import { quietly } from "./quietly";
import {
  progressText,
  type AgentEventFrame,
  type ErrorFrame,
  type FrameHandlerTable,
  type GrowImportEvent,
  type HalyardStatusFrame,
  type NotificationFrame,
  type ProgressFrame,
  type ReplyClearFrame,
  type ReplyDeltaFrame,
  type ReplyFrame,
  type TerminalDataFrame,
  type TerminalExitFrame,
  type ThinkingFrame,
  type ThreadMessageFrame,
  type ThreadMetaFrame,
  type TurnStatusFrame,
  type UserMessageFrame,
} from "./frames";

export const PRODUCT_NAME = "Korvel";

/**
 * The relayed event of a "terminal_data" frame. The chunk's byte offset in the
 * job's output travels with it, so a terminal can drop what its snapshot holds.
 */
export function terminalDataEvent(frame: TerminalDataFrame): TerminalEvent {
  const event: TerminalEvent = {
    kind: "data",
    jobId: typeof frame.job_id === "string" ? frame.job_id : "",
    data: typeof frame.data === "string" ? frame.data : "",
  };
  if (typeof frame.offset === "number" && Number.isFinite(frame.offset)) event.offset = frame.offset;
  return event;
}

/** The relayed event of a "terminal_exit" frame, with the job's output length when the gateway gives it. */
export function terminalExitEvent(frame: TerminalExitFrame): TerminalEvent {
  const exitCode = typeof frame.exit_code === "number" ? frame.exit_code : null;
  const event: TerminalEvent = { kind: "exit", jobId: typeof frame.job_id === "string" ? frame.job_id : "", exitCode };
  if (typeof frame.end === "number" && Number.isFinite(frame.end)) event.end = frame.end;
  return event;
}

/** The agent-store operations the main window's frames trigger. */
export interface AgentStoreHooks {
  refreshTasks(): unknown;
  refreshMentions(): unknown;
  refreshDiscussion(taskId: string): unknown;
  refreshBriefing(): unknown;
  refreshConnections(): unknown;
  refreshProjectDetail(projectId: string): unknown;
  markUnseen(task: { id: string; status: string }): void;
  emitTerminalEvent(event: TerminalEvent): void;
}

export interface MainDispatchDeps {
  chat: ChatState;
  agent: AgentStoreHooks;
  t: (key: string) => string;
  /** Reloads the thread list. */
  reloadThreads(): unknown;
  /** The reply-arrived rule (unread mark, notification, dock bounce). */
  onReplyArrived(text: string, conversationId: string): unknown;
  /** Shows a notification whatever the focus. */
  notifyAlways(title: string, body: string, sound?: boolean): unknown;
  /** Shows a notification only while the window lacks focus. */
  notifyIfUnfocused(title: string, body: string, sound?: boolean): unknown;
  bounceDock(): unknown;
  /** The tab shown in the main window ("chat", "agent", "projects", "todo", "memo", "settings"). */
  currentTab(): string;
  /** Reloads the data of the given tab. */
  reloadTabData(tab: string): unknown;
  /** Reloads the project list. */
  reloadProjects(): unknown;
  /** Hands a grow-import progress event to the grow store. */
  handleGrowImport?(event: GrowImportEvent): void;
  scrollToBottom?(): void;
}

function str(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/**
 * The main window's frame table. Views that own frames of their own can spread
 * this table into a larger one and add or override entries.
 */
export function createMainDispatch(deps: MainDispatchDeps): FrameHandlerTable {
  const { chat, agent, t } = deps;
  const scroll = () => deps.scrollToBottom?.();

  const forActive = (id: string | undefined) => chat.isActive(id);
  const conversationOf = (id: string | undefined) => (typeof id === "string" && id ? id : chat.activeId());

  /** Appends a finished line to the shown lines and the cached conversation. */
  function deliverLine(conversationId: string, line: ChatLine): void {
    if (conversationId === chat.activeId()) {
      chat.appendLine(line);
      scroll();
    }
    chat.appendToLocalThread(conversationId, line);
  }

  /** The turn ended with an answer, an error or a message: an earlier interruption is over too. */
  function endTurnView(conversationId: string): void {
    chat.removeRunning(conversationId);
    chat.clearInterrupted(conversationId);
    if (conversationId === chat.activeId()) {
      chat.setProgressLine("");
      chat.clearStreamed();
    }
  }

  function onReply(frame: ReplyFrame): void {
    const c = conversationOf(frame.conversation_id);
    const reply = str(frame.reply);
    batch(() => {
      endTurnView(c);
      if (frame.intent_mode === "build" || frame.intent_mode === "chat") chat.setIntentMode(frame.intent_mode);
      deliverLine(c, { role: "assistant", text: reply || NO_RESPONSE_TEXT });
    });
    quietly(() => deps.reloadThreads());
    quietly(() => deps.onReplyArrived(reply, c));
    const tab = deps.currentTab();
    if (tab === "todo" || tab === "memo") quietly(() => deps.reloadTabData(tab));
  }

  function onAgentEvent(frame: AgentEventFrame): void {
    const e = frame.event;
    if (!e || typeof e !== "object") return;
    const type = str(e.type);
    if (type === "grow_import_update" && e.grow_import && deps.handleGrowImport) {
      const grow = e.grow_import;
      quietly(() => deps.handleGrowImport?.(grow));
    }
    quietly(() => agent.refreshMentions());
    if (type.startsWith("task") || type.startsWith("job") || type === "morning_ready") quietly(() => agent.refreshTasks());
    const taskId = str(e.task?.id) || str(e.job?.task_id);
    if (taskId) quietly(() => agent.refreshDiscussion(taskId));
    if (type === "morning_ready") quietly(() => agent.refreshBriefing());
    if (type === "connection_updated") quietly(() => agent.refreshConnections());
    if (type === "project_summary_updated" && e.project_connection_id) {
      const projectId = str(e.project_connection_id);
      if (projectId) {
        quietly(() => agent.refreshProjectDetail(projectId));
        if (deps.currentTab() === "projects") quietly(() => deps.reloadProjects());
      }
    }
    if (
      type === "task_updated" &&
      e.previous_task_status === "running" &&
      e.task?.status === "review_required" &&
      str(e.task.id)
    ) {
      const task = e.task;
      agent.markUnseen({ id: str(task.id), status: "review_required" });
      quietly(() => deps.bounceDock());
      quietly(() => deps.notifyAlways(t("notify.review_ready_title"), str(task.title) || PRODUCT_NAME, true));
    }
    if (type === "mention_created") {
      quietly(() => deps.bounceDock());
      const mention = e.mention;
      if (mention && typeof mention === "object") {
        quietly(() => deps.notifyIfUnfocused(str(mention.title) || PRODUCT_NAME, str(mention.summary)));
      }
    }
  }

  return {
    thinking: (frame: ThinkingFrame) => {
      if (forActive(frame.conversation_id)) chat.setProgressLine(t("progress.thinking"));
    },
    progress: (frame: ProgressFrame) => {
      if (forActive(frame.conversation_id)) chat.setProgressLine(progressText(str(frame.text), t));
    },
    build_progress: (frame: ProgressFrame) => {
      if (forActive(frame.conversation_id)) chat.setProgressLine(t("progress.build_prefix") + str(frame.text));
    },
    reply_delta: (frame: ReplyDeltaFrame) => {
      if (!forActive(frame.conversation_id)) return;
      batch(() => {
        chat.appendStreamed(str(frame.delta));
        chat.setProgressLine("");
      });
    },
    reply_clear: (frame: ReplyClearFrame) => {
      if (forActive(frame.conversation_id)) chat.clearStreamed();
    },
    turn_status: (frame: TurnStatusFrame) => {
      const c = str(frame.conversation_id);
      if (!c) return;
      if (frame.running) {
        chat.clearInterrupted(c);
        chat.addRunning(c);
        if (c === chat.activeId() && !chat.progressLine()) chat.setProgressLine(t("progress.thinking"));
      } else {
        chat.removeRunning(c);
      }
    },
    user_message: (frame: UserMessageFrame) => {
      const c = str(frame.conversation_id);
      if (!c) return;
      batch(() => {
        chat.clearInterrupted(c);
        chat.noteTurnText(c, str(frame.text));
        chat.addRunning(c);
        if (c === chat.activeId()) {
          chat.appendLine({ role: "user", text: str(frame.text) });
          chat.setProgressLine(t("progress.thinking"));
        }
      });
      if (c === chat.activeId()) scroll();
      quietly(() => deps.reloadThreads());
    },
    reply: onReply,
    reply_broadcast: onReply,
    error: (frame: ErrorFrame) => {
      const c = conversationOf(frame.conversation_id);
      batch(() => {
        endTurnView(c);
        deliverLine(c, { role: "error", text: str(frame.error) });
      });
    },
    thread_message: (frame: ThreadMessageFrame) => {
      const c = str(frame.conversation_id);
      if (!c) return;
      const text = str(frame.text);
      batch(() => {
        endTurnView(c);
        deliverLine(c, { role: frame.role === "user" ? "user" : "assistant", text });
      });
      quietly(() => deps.reloadThreads());
      quietly(() => deps.notifyAlways(PRODUCT_NAME, text));
    },
    thread_meta: (frame: ThreadMetaFrame) => {
      if (frame.thread && typeof frame.thread === "object") chat.mergeThreadMeta(frame.thread);
    },
    halyard_status: (frame: HalyardStatusFrame) => {
      const c = str(frame.conversation_id);
      if (!c) return;
      if (frame.running) chat.setHalyard(c, str(frame.title));
      else chat.clearHalyard(c);
    },
    notification: (frame: NotificationFrame) => {
      quietly(() => deps.notifyAlways(str(frame.title) || PRODUCT_NAME, str(frame.body)));
    },
    terminal_data: (frame: TerminalDataFrame) => {
      agent.emitTerminalEvent(terminalDataEvent(frame));
    },
    terminal_exit: (frame: TerminalExitFrame) => {
      agent.emitTerminalEvent(terminalExitEvent(frame));
      quietly(() => agent.refreshTasks());
    },
    agent_event: onAgentEvent,
  };
}
