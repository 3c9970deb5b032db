import { afterEach, describe, expect, it, vi } from "vitest";
import * as bridge from "./bridge";

function installBridge(invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const fake = {
    label: "main",
    invoke: vi.fn(invoke),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    }),
  };
  window.__KORVEL__ = fake;
  return { fake, fire: (event: string, payload: unknown) => listeners.get(event)?.(payload), listeners };
}

afterEach(() => {
  delete window.__KORVEL__;
});

describe("bridge adapter with the shell present", () => {
  it.each([
    ["checkEnvironment", () => bridge.checkEnvironment(), "check_environment", undefined],
    ["copyText", () => bridge.copyText("日本語"), "copy_text", { text: "日本語" }],
    ["openExternalUrlNative", () => bridge.openExternalUrlNative("https://x"), "open_external_url", { url: "https://x" }],
    ["openTerminalWithCommand", () => bridge.openTerminalWithCommand('echo "a"'), "open_terminal_with_command", { command: 'echo "a"' }],
    ["setUnread", () => bridge.setUnread(120), "set_unread", { count: 120 }],
    ["setUnread negative", () => bridge.setUnread(-3), "set_unread", { count: 0 }],
    ["showWindow", () => bridge.showWindow("main"), "window:show", { label: "main" }],
    ["hideWindow (own window)", () => bridge.hideWindow(), "window:hide", undefined],
    ["emitEvent", () => bridge.emitEvent("palette://submit", { text: "hi" }), "event:emit", { event: "palette://submit", payload: { text: "hi" } }],
    ["openPathNative", () => bridge.openPathNative("/tmp/a b"), "opener:open_path", { path: "/tmp/a b" }],
    ["setAppTheme follows system", () => bridge.setAppTheme(null), "app:set_theme", { theme: null }],
  ])("%s sends the command and its arguments", async (_name, call, command, args) => {
    const { fake } = installBridge(async () => null);
    await call();
    expect(fake.invoke).toHaveBeenCalledWith(command, args);
  });

  it("turns a string rejection into an Error carrying the shell's text", async () => {
    installBridge(async () => Promise.reject("only http(s) urls are allowed"));
    await expect(bridge.openExternalUrlNative("file:///etc")).rejects.toThrow("only http(s) urls are allowed");
  });

  it("swallows failures of fire-and-forget requests and reads failed queries as false", async () => {
    installBridge(async () => Promise.reject("no window"));
    await expect(bridge.bounceDock()).resolves.toBeUndefined();
    await expect(bridge.focusWindow("main")).resolves.toBeUndefined();
    await expect(bridge.isWindowFocused()).resolves.toBe(false);
  });

  it("maps focus and theme events and stops listening", () => {
    const { fire, listeners } = installBridge(async () => null);
    const focus = vi.fn();
    const theme = vi.fn();
    const stopFocus = bridge.onWindowFocusChange(focus);
    bridge.onSystemThemeChange(theme);
    fire("window://focus", { focused: true });
    fire("window://focus", {});
    fire("app://theme", "dark");
    fire("app://theme", "sepia");
    expect(focus.mock.calls).toEqual([[true], [false]]);
    expect(theme.mock.calls).toEqual([["dark"]]);
    stopFocus();
    expect(listeners.has("window://focus")).toBe(false);
  });
});

describe("bridge adapter in a browser", () => {
  it("rejects calls whose callers need an answer", async () => {
    expect(bridge.hasBridge()).toBe(false);
    await expect(bridge.checkEnvironment()).rejects.toThrow();
    await expect(bridge.copyText("x")).rejects.toThrow();
    await expect(bridge.emitEvent("e")).rejects.toThrow();
    await expect(bridge.appVersion()).rejects.toThrow();
  });

  it("does nothing for fire-and-forget calls", async () => {
    await expect(bridge.setUnread(3)).resolves.toBeUndefined();
    await expect(bridge.hideWindow()).resolves.toBeUndefined();
    await expect(bridge.isWindowVisible()).resolves.toBe(false);
    const stop = bridge.listenEvent("palette://submit", () => {});
    expect(() => stop()).not.toThrow();
  });
});
