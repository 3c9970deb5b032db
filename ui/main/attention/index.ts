// The main window's attention signals: unread reply, dock count, dots, notifications.
import { createRoot } from "solid-js";
import { chatState } from "../../core/stores/chatState";
import { agentStore } from "../../core/stores/agentStore";
import { tab, updateAvailable, windowFocused } from "../frame/facade";
import { createAttention, notifier, pushDockCount, type Attention } from "./unread";

export { createAttention, notifier, pushDockCount, type Attention, type AttentionInputs } from "./unread";
export { createNotifier, type Notifier, type NotifierEnv } from "./notify";

let page: Attention | null = null;

/** The page's attention state; made on first use so that module order does not matter. */
export function attention(): Attention {
  page ??= createRoot(() =>
    createAttention(
      {
        tab,
        activeId: chatState.activeId,
        windowFocused,
        unseenTasks: agentStore.unseenCount,
        unreadMentions: agentStore.unread,
        updateAvailable,
        running: chatState.running,
      },
      notifier,
    ),
  );
  return page;
}

/** The reply-arrived rule (called by the live channel for every reply). */
export function onReplyArrived(text: string, conversationId: string): Promise<void> {
  return attention().onReplyArrived(text, conversationId);
}

/** The unread reply: its flag and conversation. */
export function unreadState() {
  return attention().unread();
}

/** Whether the thread row of this conversation shows the unread dot and class. */
export function isThreadUnread(conversationId: string): boolean {
  return attention().isThreadUnread(conversationId);
}

/** Which sidebar tabs show a dot. */
export function sidebarDots() {
  return attention().dots();
}

export function notifyAlways(title: string, body: string, sound?: boolean): Promise<boolean> {
  return notifier().notifyAlways(title, body, sound);
}

export function notifyIfUnfocused(title: string, body: string, sound?: boolean): Promise<boolean> {
  return notifier().notifyIfUnfocused(title, body, sound);
}

export function bounceDock(): Promise<void> {
  return notifier().bounceDock();
}

/** Starts the clearing rule and the dock count for the mounted view. */
export function watchAttention(): void {
  attention().watch(pushDockCount);
}
