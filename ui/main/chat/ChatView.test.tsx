import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { t } from "../../core/i18n";
import { createMainDispatch } from "../../core/live/mainDispatch";
import { chatState } from "../../core/stores/chatState";
import { modelStore } from "../../core/stores/modelStore";
import { DRAFTS_STORAGE_KEY } from "../logic/chatDrafts";
import { flushDrafts } from "./drafts";
import { setAttachments, setComposerText, setWaitingSend } from "./viewState";

const env = vi.hoisted(() => ({
  socketOpen: true,
  sendResult: true,
  sent: [] as unknown[],
  touch: false,
  setStatus: (_status: "ok" | "down" | "connecting") => {},
}));

vi.mock("./env", () => {
  const [liveStatus, setLiveStatus] = createSignal<"ok" | "down" | "connecting">("ok");
  // The socket is open exactly when the channel says "ok".
  env.setStatus = (status) => {
    env.socketOpen = status === "ok";
    setLiveStatus(status);
  };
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
const { handlePaletteSubmit } = await import("./paletteHandover");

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

/** What the live channel does when its socket closes. */
function closeChannel() {
  env.setStatus("down");
  chatState.interruptTurns();
}

function type(text: string) {
  fireEvent.input(composer(), { target: { value: text } });
}

function press(init: KeyboardEventInit & { keyCode?: number }) {
  return fireEvent.keyDown(composer(), { key: "Enter", bubbles: true, cancelable: true, ...init });
}

beforeEach(() => {
  Object.assign(env, { sendResult: true, sent: [], touch: false });
  env.setStatus("ok");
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
  setWaitingSend(null);
  for (const id of [...chatState.interrupted().keys()]) chatState.clearInterrupted(id);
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
  it("appends the user line and shows Sending…; typing goes on while the answer streams, sending waits for its end", () => {
    type("  hello  ");
    press({});
    expect($$(".line-user").map((l) => l.textContent)).toEqual([expect.stringContaining("hello")]);
    expect($(".pending")!.textContent).toContain(t("progress.sending"));
    expect(composer().disabled).toBe(false);
    frame("reply_delta", { conversation_id: "c1", delta: "Hi" });
    type("next question");
    press({});
    expect(env.sent).toHaveLength(1);
    expect(composer().value).toBe("next question");
    frame("reply", { conversation_id: "c1", reply: "hi" });
    expect($(".pending")).toBeNull();
    press({});
    expect(env.sent).toMatchObject([{ text: "hello" }, { text: "next question" }]);
  });

  it("with the channel down the message and its attachments wait, and go out once it is back", () => {
    env.setStatus("down");
    expect($(".compose-notice")!.textContent).toContain(t("compose.offline"));
    setAttachments([{ id: "a", filename: "a.txt", mimeType: "text/plain", dataUrl: "data:,", size: 1 }]);
    type("keep me");
    press({});
    expect(env.sent).toEqual([]);
    expect($(".line-error")).toBeNull();
    expect($(".compose-notice")!.textContent).toContain(t("compose.waiting"));
    expect(composer().value).toBe("keep me");
    expect($$(".attachment-chip").length).toBe(1);
    env.setStatus("connecting");
    expect(env.sent).toEqual([]);
    env.setStatus("ok");
    expect(env.sent).toMatchObject([{ type: "message", text: "keep me", files: [{ filename: "a.txt" }] }]);
    expect(composer().value).toBe("");
    expect($(".compose-notice")).toBeNull();
  });

  it("a waiting message can be held back, and stays with the conversation it was typed in", () => {
    env.setStatus("down");
    type("not now");
    press({});
    fireEvent.click($(".compose-notice-action")!);
    expect($(".compose-notice")!.textContent).toContain(t("compose.offline"));
    press({});
    chatState.setActiveId("c2");
    expect(composer().value).toBe("");
    env.setStatus("ok");
    expect(env.sent).toEqual([]);
    chatState.setActiveId("c1");
    expect(composer().value).toBe("not now");
    expect(env.sent).toEqual([]);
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

describe("drafts", () => {
  const stored = () => {
    flushDrafts();
    return JSON.parse(localStorage.getItem(DRAFTS_STORAGE_KEY) ?? "{}") as Record<string, { text: string }>;
  };

  it("each conversation keeps its own draft, also in storage, until it is sent", () => {
    type("half a thought");
    chatState.setActiveId("c2");
    expect(composer().value).toBe("");
    type("another");
    expect(stored()).toMatchObject({ c1: { text: "half a thought" }, c2: { text: "another" } });
    chatState.setActiveId("c1");
    expect(composer().value).toBe("half a thought");
    press({});
    expect(env.sent).toMatchObject([{ text: "half a thought" }]);
    expect(Object.keys(stored())).toEqual(["c2"]);
  });

  it("a kept draft is ordinary text in an enabled text area", () => {
    type("kept");
    env.setStatus("down");
    chatState.addRunning("c1");
    expect(composer().disabled).toBe(false);
    expect(composer().value).toBe("kept");
    expect($<HTMLButtonElement>(".compose-attach")!.disabled).toBe(false);
  });
});

describe("an answer cut off by the closed channel", () => {
  async function interrupted() {
    type("why?");
    press({});
    frame("reply_delta", { conversation_id: "c1", delta: "Because **the rain**" });
    await waitFor(() => expect($(".line-streaming")).not.toBeNull());
    closeChannel();
  }

  it("keeps what had streamed in, marked as interrupted, and Retry asks the same again once the channel is back", async () => {
    await interrupted();
    const line = $(".line-interrupted")!;
    await waitFor(() => expect(line.querySelector("strong")?.textContent).toBe("the rain"));
    expect(line.textContent).toContain(t("chat.interrupted"));
    expect($(".compose-notice")!.textContent).toContain(t("compose.offline"));
    const retry = $<HTMLButtonElement>(".interrupted-retry")!;
    expect(retry.disabled).toBe(true);
    type("a draft meanwhile");
    env.setStatus("ok");
    expect($(".compose-notice")).toBeNull();
    fireEvent.click(retry);
    expect(env.sent).toMatchObject([{ text: "why?" }, { text: "why?", conversation_id: "c1" }]);
    expect($(".line-interrupted")).toBeNull();
    expect($$(".line-user").map((l) => l.querySelector(".plain-body")!.textContent)).toEqual(["why?"]);
    expect(composer().value).toBe("a draft meanwhile");
  });

  it("stays with its conversation and goes when that conversation's answer arrives", async () => {
    await interrupted();
    chatState.setActiveId("c2");
    expect($(".line-interrupted")).toBeNull();
    chatState.setActiveId("c1");
    expect($(".line-interrupted")).not.toBeNull();
    env.setStatus("ok");
    frame("reply", { conversation_id: "c1", reply: "Because of the rain." });
    expect($(".line-interrupted")).toBeNull();
  });
});

describe("palette hand-over", () => {
  type Case = [name: string, status: "ok" | "down", id: string | undefined, sent: number, composerAfter: string];
  it.each<Case>([
    ["sent in the new conversation; the old draft stays with the old one", "ok", "p1", 1, ""],
    ["kept in the new conversation's composer while the channel is down", "down", "p1", 0, "Summarise today"],
    ["without a conversation id, sent without touching the draft", "ok", undefined, 1, "my draft"],
    ["without a conversation id and no channel, added after the draft", "down", undefined, 0, "my draft\n\nSummarise today"],
  ])("%s", async (_name, status, id, sent, composerAfter) => {
    type("my draft");
    frame("turn_status", { conversation_id: "c1", running: true });
    frame("reply_delta", { conversation_id: "c1", delta: "partial answer of c1" });
    if (status === "ok") frame("reply", { conversation_id: "c1", reply: "done" });
    else closeChannel();
    await handlePaletteSubmit({ text: "Summarise today", ...(id ? { conversation_id: id } : {}) });
    expect(env.sent).toHaveLength(sent);
    expect(composer().value).toBe(composerAfter);
    expect($(".line-streaming")).toBeNull();
    if (id) expect(chatState.streamedText()).toBe("");
    if (status === "down") {
      expect($(".line-error")!.textContent).toContain(t("compose.gateway_down"));
      env.setStatus("ok");
      expect(env.sent).toMatchObject([{ text: composerAfter }]);
    }
    if (id) {
      chatState.setActiveId("c1");
      expect(composer().value).toBe("my draft");
    }
  });

  it("a hand-over during a streaming turn does not show that turn's answer in the new conversation", async () => {
    frame("turn_status", { conversation_id: "c1", running: true });
    frame("reply_delta", { conversation_id: "c1", delta: "answer for c1" });
    await waitFor(() => expect($(".line-streaming")).not.toBeNull());
    await handlePaletteSubmit({ text: "new topic", conversation_id: "p2" });
    frame("reply_delta", { conversation_id: "p2", delta: "fresh" });
    await waitFor(() => expect($(".line-streaming")?.textContent).toContain("fresh"));
    expect($(".line-streaming")!.textContent).not.toContain("answer for c1");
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
