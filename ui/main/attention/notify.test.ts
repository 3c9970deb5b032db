import { describe, expect, it, vi } from "vitest";
import { createNotifier, type NotificationLike, type NotifierEnv } from "./notify";

function fakeNotification(permission: string, answer: string) {
  const shown: { title: string; body?: string }[] = [];
  const N = class {
    static permission = permission;
    static requestPermission = vi.fn(async () => answer);
    constructor(title: string, options?: { body?: string }) {
      shown.push({ title, body: options?.body });
    }
  };
  return { N: N as unknown as NotificationLike & { requestPermission: ReturnType<typeof vi.fn> }, shown };
}

function env(over: Partial<NotifierEnv> & { focused?: boolean }): NotifierEnv {
  return {
    isDesktop: () => false,
    shellFocused: async () => over.focused ?? false,
    document: () => ({ visibilityState: "visible", hasFocus: () => over.focused ?? false }),
    Notification: () => null,
    invoke: vi.fn(async () => null),
    ...over,
  };
}

describe("notifications", () => {
  it("desktop: sends through the shell with a cleaned body and the default sound", async () => {
    const invoke = vi.fn(async (name: string) => (name === "notification:permission" ? "granted" : null));
    const { N } = fakeNotification("default", "denied");
    const n = createNotifier(env({ isDesktop: () => true, invoke, Notification: () => N }));
    await n.notifyAlways("Agent replied", `line one\n\nline two ${"x".repeat(300)}`, true);
    const send = invoke.mock.calls.find(([name]) => name === "notification:send") as unknown as [string, Record<string, string>];
    expect(send[1].title).toBe("Agent replied");
    expect(send[1].body).toMatch(/^line one line two x+…$/);
    expect(Array.from(send[1].body)).toHaveLength(201);
    expect(send[1].sound).toBe("default");
    expect(N.requestPermission).not.toHaveBeenCalled();
  });

  it("notify-if-unfocused stays quiet while the window has focus; notify-always does not", async () => {
    const { N, shown } = fakeNotification("granted", "granted");
    const n = createNotifier(env({ focused: true, Notification: () => N }));
    expect(await n.notifyIfUnfocused("Mention", "body")).toBe(false);
    expect(await n.notifyAlways("Korvel", "thread message")).toBe(true);
    expect(shown).toEqual([{ title: "Korvel", body: "thread message" }]);
  });

  it("asks for permission once: a refusal is kept for the page's life", async () => {
    const { N, shown } = fakeNotification("default", "denied");
    const n = createNotifier(env({ Notification: () => N }));
    await n.notifyAlways("a", "1");
    await n.notifyAlways("b", "2");
    expect(N.requestPermission).toHaveBeenCalledTimes(1);
    expect(shown).toEqual([]);
  });

  it("a browser without notifications never shows or asks", async () => {
    const n = createNotifier(env({}));
    expect(await n.notifyAlways("a", "b")).toBe(false);
  });
});
