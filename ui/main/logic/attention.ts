// Unread marks, the dock count, bounces and sidebar dots.

import type { Tab } from "./navigation";

export interface UnreadState {
  flag: boolean;
  conversationId: string | null;
}

export const NO_UNREAD: UnreadState = { flag: false, conversationId: null };

export interface ReplyContext {
  conversationId: string;
  activeId: string;
  tab: Tab;
  /** The focus query's answer at the moment the reply arrived. */
  focused: boolean;
}

export interface ReplyAttention {
  unread: UnreadState;
  /** notify-if-unfocused with the reply title, the reply text as body, and sound */
  notify: boolean;
  bounce: boolean;
}

/** The reply-arrived rule: only the conversation the user is looking at needs nothing. */
export function replyArrived(current: UnreadState, ctx: ReplyContext): ReplyAttention {
  if (ctx.conversationId === ctx.activeId && ctx.focused && ctx.tab === "chat") {
    return { unread: current, notify: false, bounce: false };
  }
  return {
    unread: { flag: true, conversationId: ctx.conversationId },
    notify: !ctx.focused,
    bounce: !ctx.focused,
  };
}

export interface ClearContext {
  windowFocused: boolean;
  tab: Tab;
  activeId: string;
}

/** The clearing rule: the user now looks at the unread conversation. */
export function clearUnread(current: UnreadState, ctx: ClearContext): UnreadState {
  if (current.flag && ctx.windowFocused && ctx.tab === "chat" && current.conversationId === ctx.activeId) {
    return NO_UNREAD;
  }
  return current;
}

/** The number sent with `set_unread` (every time, also when 0 or unchanged). */
export function unreadCount(unreadFlag: boolean, unseenTasks: number, unreadMentions: number): number {
  return (unreadFlag ? 1 : 0) + Math.max(0, unseenTasks) + Math.max(0, unreadMentions);
}

/** A thread row shows the unread dot unless its conversation has a turn running. */
export function isThreadUnread(id: string, unread: UnreadState, running: ReadonlySet<string>): boolean {
  return unread.flag && unread.conversationId === id && !running.has(id);
}

export interface DotInputs {
  tab: Tab;
  unreadFlag: boolean;
  unseenTasks: number;
  updateAvailable: boolean;
}

export function sidebarDots(d: DotInputs): { chat: boolean; agent: boolean; settings: boolean } {
  return {
    chat: d.unreadFlag && d.tab !== "chat",
    agent: d.unseenTasks > 0 && d.tab !== "agent",
    settings: d.updateAvailable && d.tab !== "settings",
  };
}

export interface FocusEnv {
  isDesktop: boolean;
  /** The shell window's focus state (desktop). */
  shellFocused?: () => Promise<boolean>;
  /** The page document, or null outside a window context. */
  document?: { visibilityState: string; hasFocus(): boolean } | null;
}

/** The focus query asked at the moment: a failed shell query counts as not focused. */
export async function focusQuery(env: FocusEnv): Promise<boolean> {
  if (env.isDesktop && env.shellFocused) {
    try {
      return (await env.shellFocused()) === true;
    } catch {
      return false;
    }
  }
  if (!env.document) return true;
  return env.document.visibilityState === "visible" && env.document.hasFocus();
}
