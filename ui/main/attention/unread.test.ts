import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import type { Tab } from "../logic/navigation";
import type { Notifier } from "./notify";
import { createAttention } from "./unread";

function setup(opts: { tab?: Tab; active?: string; focused?: boolean; unseen?: number; mentions?: number } = {}) {
  const [tab, setTab] = createSignal<Tab>(opts.tab ?? "chat");
  const [activeId, setActiveId] = createSignal(opts.active ?? "c1");
  const [windowFocused, setWindowFocused] = createSignal(opts.focused ?? true);
  const [unseenTasks, setUnseen] = createSignal(opts.unseen ?? 0);
  const [unreadMentions, setMentions] = createSignal(opts.mentions ?? 0);
  const [updateAvailable] = createSignal(false);
  const [running] = createSignal<ReadonlySet<string>>(new Set());
  let focusNow = opts.focused ?? true;
  const notifier = {
    isFocusedNow: vi.fn(async () => focusNow),
    notifyIfUnfocused: vi.fn(async () => true),
    notifyAlways: vi.fn(async () => true),
    bounceDock: vi.fn(async () => {}),
  } satisfies Notifier;
  const pushed: number[] = [];
  const { attention, dispose } = createRoot((dispose) => {
    const attention = createAttention(
      { tab, activeId, windowFocused, unseenTasks, unreadMentions, updateAvailable, running },
      () => notifier,
    );
    attention.watch((count) => pushed.push(count));
    return { attention, dispose };
  });
  return {
    attention,
    dispose,
    notifier,
    pushed,
    setTab,
    setActiveId,
    setWindowFocused,
    setUnseen,
    setMentions,
    setFocusNow: (value: boolean) => {
      focusNow = value;
    },
  };
}

describe("reply-arrived rule in the window", () => {
  it.each([
    {
      name: "shown conversation, focused, Chats tab: nothing",
      tab: "chat" as Tab,
      focused: true,
      from: "c1",
      unread: null,
      chatDot: false,
      signalled: false,
    },
    {
      name: "shown conversation while To-do is shown: marks only",
      tab: "todo" as Tab,
      focused: true,
      from: "c1",
      unread: "c1",
      chatDot: true,
      signalled: false,
    },
    {
      name: "other conversation, focused: marks only",
      tab: "chat" as Tab,
      focused: true,
      from: "c2",
      unread: "c2",
      chatDot: false,
      signalled: false,
    },
    {
      name: "window in the background: marks, notifies, bounces",
      tab: "chat" as Tab,
      focused: false,
      from: "c1",
      unread: "c1",
      chatDot: false,
      signalled: true,
    },
  ])("$name", async ({ tab, focused, from, unread, chatDot, signalled }) => {
    const w = setup({ tab, focused });
    await w.attention.onReplyArrived("Done.\n\nAll good", from);
    expect(w.attention.unread().conversationId).toBe(unread);
    expect(w.attention.dots().chat).toBe(chatDot);
    expect(w.notifier.bounceDock).toHaveBeenCalledTimes(signalled ? 1 : 0);
    expect(w.notifier.notifyIfUnfocused.mock.calls).toEqual(signalled ? [["Agent replied", "Done.\n\nAll good", true]] : []);
    w.dispose();
  });

  it("clears once the user looks at the unread conversation on the Chats tab", async () => {
    const w = setup({ tab: "todo" });
    await w.attention.onReplyArrived("hi", "c1");
    expect(w.attention.isThreadUnread("c1")).toBe(true);
    w.setTab("chat");
    expect(w.attention.unread().flag).toBe(false);
    expect(w.attention.dots().chat).toBe(false);
    w.dispose();
  });

  it("waits for focus before clearing a reply that came in the background", async () => {
    const w = setup({ focused: false });
    await w.attention.onReplyArrived("hi", "c1");
    expect(w.attention.unread().flag).toBe(true);
    w.setWindowFocused(true);
    expect(w.attention.unread().flag).toBe(false);
    w.dispose();
  });

  it("tracks one conversation: a later background reply moves the mark", async () => {
    const w = setup({ focused: false });
    await w.attention.onReplyArrived("a", "c1");
    await w.attention.onReplyArrived("b", "c2");
    expect(w.attention.unread()).toEqual({ flag: true, conversationId: "c2" });
    expect(w.pushed.at(-1)).toBe(1);
    w.dispose();
  });

  it("handles replies in arrival order even when a focus query answers late", async () => {
    const w = setup({ focused: false });
    let releaseFirst!: (v: boolean) => void;
    w.notifier.isFocusedNow
      .mockImplementationOnce(() => new Promise<boolean>((resolve) => (releaseFirst = resolve)))
      .mockImplementationOnce(async () => false);
    const first = w.attention.onReplyArrived("a", "c1");
    const second = w.attention.onReplyArrived("b", "c2");
    await Promise.resolve();
    releaseFirst(false);
    await Promise.all([first, second]);
    expect(w.attention.unread().conversationId).toBe("c2");
    w.dispose();
  });
});

describe("dock count", () => {
  it("adds unseen tasks and mentions and pushes every computation", async () => {
    const w = setup({ unseen: 3, mentions: 2 });
    expect(w.pushed).toEqual([5]);
    w.setUnseen(2);
    w.setMentions(3);
    expect(w.pushed).toEqual([5, 4, 5]);
    w.setFocusNow(false);
    w.setWindowFocused(false);
    await w.attention.onReplyArrived("x", "c9");
    expect(w.pushed.at(-1)).toBe(6);
    expect(w.attention.dots().agent).toBe(true);
    w.setTab("agent");
    expect(w.attention.dots()).toEqual({ chat: true, agent: false, settings: false });
    w.dispose();
  });
});
