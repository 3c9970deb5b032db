import { afterEach, expect, it, vi } from "vitest";
import { chatState } from "../stores/chatState";
import { currentLanguage } from "../i18n";
import { createMainWindowChannel, withLanguage } from "./mainWindowChannel";
import { FakeSocket } from "./fakeSocket.test-helper";

afterEach(() => FakeSocket.reset());

it("feeds the page's chat state and dials the page's live channel address", () => {
  const channel = createMainWindowChannel({
    reloadThreads: vi.fn(),
    onReplyArrived: vi.fn(),
    notifyAlways: vi.fn(),
    notifyIfUnfocused: vi.fn(),
    bounceDock: vi.fn(),
    currentTab: () => "chat",
    reloadTabData: vi.fn(),
    reloadProjects: vi.fn(),
    WebSocket: FakeSocket,
  });
  chatState.setActiveId("desktop-x");
  channel.dispatch({ type: "reply", conversation_id: "desktop-x", reply: "hi" });
  expect(chatState.lines()).toEqual([{ role: "assistant", text: "hi" }]);
  channel.connect();
  expect(FakeSocket.last().url).toMatch(/\/ws\?/);
  expect(new URL(FakeSocket.last().url).searchParams.get("lang")).toBe(currentLanguage);
  channel.dispose();
});

it.each([
  ["ws://127.0.0.1:8766/ws", "ja", "ws://127.0.0.1:8766/ws?lang=ja"],
  ["wss://host/ws?token=a%20b", "en", "wss://host/ws?token=a%20b&lang=en"],
])("names the language on %s", (url, language, expected) => {
  expect(withLanguage(url, language as "ja" | "en")).toBe(expected);
});
