// What the user has not seen yet: the unread reply, the dock count and the
// sidebar dots, wired to the window's tab, focus and active conversation.
import { createEffect, createMemo, createSignal, type Accessor } from "solid-js";
import { setUnread as setDockCount } from "../../core/bridge";
import { t } from "../../core/i18n";
import {
  NO_UNREAD,
  clearUnread,
  isThreadUnread,
  replyArrived,
  sidebarDots,
  unreadCount,
  type UnreadState,
} from "../logic/attention";
import { replyNotification } from "../logic/notifications";
import type { Tab } from "../logic/navigation";
import { createNotifier, type Notifier } from "./notify";

/** What the attention rules read from the window. */
export interface AttentionInputs {
  tab: Accessor<Tab>;
  activeId: Accessor<string>;
  windowFocused: Accessor<boolean>;
  unseenTasks: Accessor<number>;
  unreadMentions: Accessor<number>;
  updateAvailable: Accessor<boolean>;
  running: Accessor<ReadonlySet<string>>;
}

export interface Attention {
  unread: Accessor<UnreadState>;
  /** The reply-arrived rule; replies are handled one after another, in arrival order. */
  onReplyArrived(text: string, conversationId: string): Promise<void>;
  /** The thread row of this conversation shows the unread mark. */
  isThreadUnread(conversationId: string): boolean;
  dots: Accessor<{ chat: boolean; agent: boolean; settings: boolean }>;
  /** Starts the clearing rule and the dock count under the current owner (the mounted view). */
  watch(pushCount: (count: number) => unknown): void;
  /** Forgets the unread reply (a fresh view). */
  reset(): void;
}

export function createAttention(inputs: AttentionInputs, notifier: () => Notifier): Attention {
  const [unread, setUnread] = createSignal<UnreadState>(NO_UNREAD);
  let queue: Promise<void> = Promise.resolve();

  async function handleReply(text: string, conversationId: string): Promise<void> {
    const n = notifier();
    const focused = await n.isFocusedNow();
    const outcome = replyArrived(unread(), {
      conversationId,
      activeId: inputs.activeId(),
      tab: inputs.tab(),
      focused,
    });
    setUnread(outcome.unread);
    if (outcome.notify) {
      const plan = replyNotification(text, t);
      void n.notifyIfUnfocused(plan.title, plan.body, plan.sound);
    }
    if (outcome.bounce) void n.bounceDock();
  }

  function onReplyArrived(text: string, conversationId: string): Promise<void> {
    queue = queue.then(() => handleReply(text, conversationId)).catch(() => {});
    return queue;
  }

  const dots = createMemo(() =>
    sidebarDots({
      tab: inputs.tab(),
      unreadFlag: unread().flag,
      unseenTasks: inputs.unseenTasks(),
      updateAvailable: inputs.updateAvailable(),
    }),
  );

  function watch(pushCount: (count: number) => unknown): void {
    createEffect(() => {
      const current = unread();
      const next = clearUnread(current, {
        windowFocused: inputs.windowFocused(),
        tab: inputs.tab(),
        activeId: inputs.activeId(),
      });
      if (next !== current) setUnread(next);
    });
    createEffect(() => {
      const count = unreadCount(unread().flag, inputs.unseenTasks(), inputs.unreadMentions());
      try {
        void Promise.resolve(pushCount(count)).catch(() => {});
      } catch {
        // the badge simply keeps its last value
      }
    });
  }

  return {
    unread,
    onReplyArrived,
    isThreadUnread: (id) => isThreadUnread(id, unread(), inputs.running()),
    dots,
    watch,
    reset: () => setUnread(NO_UNREAD),
  };
}

let pageNotifier: Notifier | null = null;

/** The page's notifier; the permission decision it holds lives as long as the page. */
export function notifier(): Notifier {
  pageNotifier ??= createNotifier();
  return pageNotifier;
}

/** Pushes the count to the dock badge (desktop; nothing in a browser). */
export function pushDockCount(count: number): Promise<void> {
  return setDockCount(count);
}
