import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { t } from "../../core/i18n";
import { createMainDispatch } from "../../core/live/mainDispatch";
import { chatState } from "../../core/stores/chatState";
import { modelStore } from "../../core/stores/modelStore";
import { setAttachments, setComposerText } from "./viewState";

const env = vi.hoisted(() => ({
  socketOpen: true,
  sendResult: true,
  sent: [] as unknown[],
  touch: false,
}));

vi.mock("./env", () => {
  const [liveStatus] = createSignal("ok");
  return {
    setTabDirect: vi.fn(),
    clearDetail: vi.fn(),
    closeDrawer: vi.fn(),
    showToast: vi.fn(),
    openLightbox: vi.fn(),
    touchLayout: () => env.touch,
    liveStatus,
    liveErrorText: () => "",
    isSocketOpen: () => env.socketOpen,
    sendFrame: (frame: unknown) => {
      env.sent.push(frame);
      return env.sendResult;
    },
    reloadThreads: vi.fn(async () => undefined),
    organizeOnLeave: vi.fn(),
    leaveExternalView: vi.fn(),
    clearSearch: vi.fn(),
    applyTagFilter: vi.fn(),
    viewedExternal: () => null,
    ConversationActions: () => null,
    ThreadTitle: () => null,
    ExternalViewBanner: () => null,
  };
});

vi.mock("../../core/stores/modelStore", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../core/stores/modelStore")>();
  const registry = { available: [] as unknown[], providers: [], chat: "", builder: "" };
  const store = createRoot(() =>
    real.createModelStore({
      listModels: async () => registry as never,
      setRoleModel: async () => undefined,
      addModel: async () => undefined,
      removeModel: async () => undefined,
      renameModel: async () => undefined,
      setModelEnabled: async () => undefined,
      reorderModels: async () => undefined,
    }),
  );
  return { ...real, modelStore: Object.assign(store, { registry }) };
});

const { ChatView } = await import("./ChatView");

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const $$ = (selector: string) => Array.from(document.querySelectorAll<HTMLElement>(selector));
const composer = () => $<HTMLTextAreaElement>(".compose-input")!;

const dispatch = createMainDispatch({
  chat: chatState,
  agent: {
    refreshTasks: () => undefined,
    refreshMentions: () => undefined,
    refreshDiscussion: () => undefined,
    refreshBriefing: () => undefined,
    refreshConnections: () => undefined,
    refreshProjectDetail: () => undefined,
    markUnseen: () => undefined,
    emitTerminalEvent: () => undefined,
  },
  t,
  reloadThreads: () => undefined,
  onReplyArrived: () => undefined,
  notifyAlways: () => undefined,
  notifyIfUnfocused: () => undefined,
  bounceDock: () => undefined,
  currentTab: () => "chat",
  reloadTabData: () => undefined,
  reloadProjects: () => undefined,
});
const frame = (type: string, members: Record<string, unknown> = {}) => dispatch[type]!({ type, ...members });

function type(text: string) {
  fireEvent.input(composer(), { target: { value: text } });
}

function press(init: KeyboardEventInit & { keyCode?: number }) {
  return fireEvent.keyDown(composer(), { key: "Enter", bubbles: true, cancelable: true, ...init });
}

beforeEach(() => {
  Object.assign(env, { socketOpen: true, sendResult: true, sent: [], touch: false });
  chatState.setActiveId("c1");
  chatState.setFreshId(null);
  chatState.setLines([]);
  chatState.clearRunning();
  chatState.clearStreamed();
  chatState.setProgressLine("");
  chatState.setThreads([]);
  chatState.setIntentMode("chat");
  setComposerText("");
  setAttachments([]);
  render(() => <ChatView />);
});
afterEach(cleanup);

describe("composer keys", () => {
  it.each([
    ["Enter", {}, false, true],
    ["Shift+Enter", { shiftKey: true }, false, false],
    ["Enter while composing", { isComposing: true }, false, false],
    ["Enter with key code 229", { keyCode: 229 }, false, false],
    ["Enter in the touch layout", {}, true, false],
  ])("%s", async (_name, init, touch, sends) => {
    cleanup();
    env.touch = touch;
    render(() => <ChatView />);
    type("hello");
    const notPrevented = press(init);
    expect(env.sent.length).toBe(sends ? 1 : 0);
    // A key that does not send keeps its default: the text area inserts the line break.
    expect(notPrevented).toBe(!sends);
    expect(composer().value).toBe(sends ? "" : "hello");
  });

  it("shows a send button only in the touch layout, disabled while there is nothing to send", () => {
    expect($(".compose-send")).toBeNull();
    cleanup();
    env.touch = true;
    render(() => <ChatView />);
    const send = $<HTMLButtonElement>(".compose-send")!;
    expect(send.disabled).toBe(true);
    expect($(".compose-row")!.classList.contains("has-send")).toBe(true);
    type("from the phone");
    expect(send.disabled).toBe(false);
    fireEvent.click(send);
    expect(env.sent).toMatchObject([{ type: "message", text: "from the phone", conversation_id: "c1" }]);
  });
});

describe("sending", () => {
  it("appends the user line, shows Sending… and disables the composer until the turn ends", () => {
    type("  hello  ");
    press({});
    expect($$(".line-user").map((l) => l.textContent)).toEqual([expect.stringContaining("hello")]);
    expect($(".pending")!.textContent).toContain(t("progress.sending"));
    expect(composer().disabled).toBe(true);
    frame("reply", { conversation_id: "c1", reply: "hi" });
    expect(composer().disabled).toBe(false);
    expect($(".pending")).toBeNull();
  });

  it("with the socket closed shows the not-connected line and keeps the text and attachments", () => {
    env.socketOpen = false;
    setAttachments([{ id: "a", filename: "a.txt", mimeType: "text/plain", dataUrl: "data:,", size: 1 }]);
    type("keep me");
    press({});
    expect(env.sent).toEqual([]);
    expect($(".line-error")!.textContent).toContain(t("compose.gateway_down"));
    expect(composer().value).toBe("keep me");
    expect($$(".attachment-chip").length).toBe(1);
  });

  it("gives the composer its content back when the frame could not be sent after all", () => {
    env.sendResult = false;
    type("lost?");
    press({});
    expect(composer().value).toBe("lost?");
    expect(chatState.isRunning("c1")).toBe(false);
    expect($(".line-error")!.textContent).toContain(t("compose.gateway_down"));
  });

  it("starts a new conversation when none is active yet", () => {
    chatState.setActiveId("");
    type("first");
    press({});
    const id = chatState.activeId();
    expect(id).toMatch(/^desktop-/);
    expect(env.sent).toMatchObject([{ conversation_id: id }]);
  });
});

describe("pasting", () => {
  it("attaches pasted files instead of pasting", async () => {
    const file = new File(["png"], "shot.png", { type: "image/png" });
    const paste = new Event("paste", { bubbles: true, cancelable: true });
    Object.assign(paste, { clipboardData: { items: [{ kind: "file", getAsFile: () => file }] } });
    composer().dispatchEvent(paste);
    expect(paste.defaultPrevented).toBe(true);
    await waitFor(() => expect($(".attachment-name")?.textContent).toBe("shot.png"));
    expect($(".attachment-thumb img")).not.toBeNull();
  });

  it("leaves a paste of text alone", () => {
    const paste = new Event("paste", { bubbles: true, cancelable: true });
    Object.assign(paste, { clipboardData: { items: [{ kind: "string", getAsFile: () => null }] } });
    composer().dispatchEvent(paste);
    expect(paste.defaultPrevented).toBe(false);
  });
});

describe("the turn below the lines", () => {
  it("replaces the streamed answer by the reply", async () => {
    frame("turn_status", { conversation_id: "c1", running: true });
    frame("reply_delta", { conversation_id: "c1", delta: "Hello " });
    frame("reply_delta", { conversation_id: "c1", delta: "**world**" });
    await waitFor(() => expect($(".line-streaming strong")?.textContent).toBe("world"));
    expect($(".pending")).toBeNull();
    frame("reply", { conversation_id: "c1", reply: "Hello **world**, done." });
    expect($(".line-streaming")).toBeNull();
    expect($$(".line-assistant").map((l) => l.querySelector(".message-body")!.textContent!.trim())).toEqual(["Hello world, done."]);
  });

  it("brings the progress indicator back when the streamed text is cleared", async () => {
    frame("turn_status", { conversation_id: "c1", running: true });
    frame("reply_delta", { conversation_id: "c1", delta: "draft" });
    await waitFor(() => expect($(".line-streaming")).not.toBeNull());
    frame("reply_clear", { conversation_id: "c1" });
    expect($(".line-streaming")).toBeNull();
    expect($(".pending")!.textContent).toContain(t("progress.thinking"));
    frame("reply_delta", { conversation_id: "c1", delta: "again" });
    await waitFor(() => expect($(".line-streaming")?.textContent).toContain("again"));
    expect($(".pending")).toBeNull();
  });

  it("shows the Halyard job of the shown conversation with its title", () => {
    frame("halyard_status", { conversation_id: "other", running: true, title: "x" });
    expect($(".halyard-running")).toBeNull();
    frame("halyard_status", { conversation_id: "c1", running: true, title: "import" });
    expect($(".halyard-running")!.textContent).toBe(`${t("agent.halyard_running")}（import）`);
    frame("halyard_status", { conversation_id: "c1", running: false });
    expect($(".halyard-running")).toBeNull();
  });
});

describe("header", () => {
  const registry = (modelStore as unknown as { registry: Record<string, unknown> }).registry;

  it("shows no model select while no model is enabled", async () => {
    registry.available = [{ id: "off", type: "api", provider: "openai", enabled: false }];
    await modelStore.refresh();
    expect($(".chat-model-select")).toBeNull();
  });

  it("selects the chat or build model by intent mode and shows the Build tag", async () => {
    Object.assign(registry, {
      available: [
        { id: "a", type: "api", provider: "openai", model: "gpt", enabled: true },
        { id: "b", type: "cli", provider: "codex", enabled: true },
      ],
      chat: "a",
      builder: "b",
    });
    await modelStore.refresh();
    const select = () => $(".chat-model-select select") as HTMLSelectElement;
    expect(Array.from(select().options).map((o) => o.textContent)).toEqual(["a · gpt", "b"]);
    expect(select().value).toBe("a");
    expect($(".mode-tag")).toBeNull();
    chatState.setIntentMode("build");
    expect(select().value).toBe("b");
    expect($(".chat-model-select")!.title).toBe(t("settings.model_builder"));
    expect($(".mode-tag")!.textContent).toBe(t("mode.build"));
  });
});

describe("empty state", () => {
  it("offers the three choices only while the conversation has no lines", () => {
    expect($$(".chat-empty-choice").length).toBe(3);
    chatState.appendLine({ role: "user", text: "x" });
    expect($(".chat-empty")).toBeNull();
  });
});
