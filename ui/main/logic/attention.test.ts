import { describe, expect, it } from "vitest";
import { NO_UNREAD, clearUnread, focusQuery, isThreadUnread, replyArrived, sidebarDots, unreadCount } from "./attention";

describe("reply-arrived rule", () => {
  const ctx = { conversationId: "c1", activeId: "c1", tab: "chat" as const, focused: true };

  it.each([
    ["shown conversation, focused, Chats tab", ctx, NO_UNREAD, false],
    ["while the To-do tab is shown", { ...ctx, tab: "todo" as const }, { flag: true, conversationId: "c1" }, false],
    ["in another conversation", { ...ctx, conversationId: "c2" }, { flag: true, conversationId: "c2" }, false],
    ["window in the background", { ...ctx, focused: false }, { flag: true, conversationId: "c1" }, true],
  ])("%s", (_n, c, unread, signals) => {
    expect(replyArrived(NO_UNREAD, c)).toEqual({ unread, notify: signals, bounce: signals });
  });

  it("moves the unread mark to the latest background reply; the count stays 1 for replies", () => {
    const first = replyArrived(NO_UNREAD, { ...ctx, focused: false });
    const second = replyArrived(first.unread, { ...ctx, conversationId: "c9", focused: false });
    expect(second.unread).toEqual({ flag: true, conversationId: "c9" });
    expect(unreadCount(second.unread.flag, 0, 0)).toBe(1);
  });

  it("keeps an existing mark when the shown conversation gets a reply", () => {
    const marked = { flag: true, conversationId: "c7" };
    expect(replyArrived(marked, ctx).unread).toBe(marked);
  });
});

describe("clearing rule", () => {
  const marked = { flag: true, conversationId: "c1" };
  it.each([
    ["looking at it", { windowFocused: true, tab: "chat" as const, activeId: "c1" }, NO_UNREAD],
    ["another tab", { windowFocused: true, tab: "todo" as const, activeId: "c1" }, marked],
    ["another conversation", { windowFocused: true, tab: "chat" as const, activeId: "c2" }, marked],
    ["window unfocused", { windowFocused: false, tab: "chat" as const, activeId: "c1" }, marked],
  ])("%s", (_n, ctx, expected) => {
    expect(clearUnread(marked, ctx)).toEqual(expected);
  });
});

describe("count, dots and thread marks", () => {
  it.each([
    [false, 3, 2, 5],
    [true, 3, 2, 6],
    [false, 0, 0, 0],
  ])("unread %s + %i tasks + %i mentions = %i", (flag, tasks, mentions, count) => {
    expect(unreadCount(flag, tasks, mentions)).toBe(count);
  });

  it.each([
    ["chat", { chat: false, agent: true, settings: true }],
    ["agent", { chat: true, agent: false, settings: true }],
    ["settings", { chat: true, agent: true, settings: false }],
  ] as const)("dots while %s is shown", (tab, dots) => {
    expect(sidebarDots({ tab, unreadFlag: true, unseenTasks: 2, updateAvailable: true })).toEqual(dots);
  });

  it("hides the thread's unread dot while its turn runs", () => {
    const unread = { flag: true, conversationId: "c1" };
    expect(isThreadUnread("c1", unread, new Set())).toBe(true);
    expect(isThreadUnread("c1", unread, new Set(["c1"]))).toBe(false);
    expect(isThreadUnread("c2", unread, new Set())).toBe(false);
  });
});

describe("focus query", () => {
  const doc = (visibilityState: string, focus: boolean) => ({ visibilityState, hasFocus: () => focus });
  it.each([
    ["shell says focused", { isDesktop: true, shellFocused: async () => true }, true],
    [
      "shell query fails",
      {
        isDesktop: true,
        shellFocused: async () => {
          throw new Error("x");
        },
      },
      false,
    ],
    ["visible focused page", { isDesktop: false, document: doc("visible", true) }, true],
    ["hidden page", { isDesktop: false, document: doc("hidden", true) }, false],
    ["visible unfocused page", { isDesktop: false, document: doc("visible", false) }, false],
    ["no document", { isDesktop: false, document: null }, true],
  ])("%s", async (_n, env, expected) => {
    expect(await focusQuery(env)).toBe(expected);
  });
});
