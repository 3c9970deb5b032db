import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const threads = vi.hoisted(() => ({
  organizeOnLeave: vi.fn(),
  externalView: vi.fn(() => null as unknown),
  reloadExternalThreads: vi.fn(async () => {}),
  reloadThreads: vi.fn(async () => {}),
  focusSearch: vi.fn(),
  clearSearch: vi.fn(),
  leaveExternalView: vi.fn(),
  openThreadByLink: vi.fn(async (_id: string) => {}),
}));
const chat = vi.hoisted(() => ({
  loadThreadMessages: vi.fn(async () => {}),
  startNewThread: vi.fn(),
  sendChatText: vi.fn(async (_text: string) => {}),
  focusComposer: vi.fn(),
}));
const viewState = vi.hoisted(() => ({ setAttachments: vi.fn() }));
const opener = vi.hoisted(() => ({ openExternalUrl: vi.fn(async () => {}), desktop: false }));

vi.mock("../threads/threadActions", () => threads);
vi.mock("../chat/chatActions", () => chat);
vi.mock("../chat/viewState", () => viewState);
vi.mock("../../core/stores/agentStore", () => ({
  agentStore: { refreshTasks: vi.fn(async () => {}), refreshConnections: vi.fn(), refreshSettings: vi.fn(), refreshBriefing: vi.fn() },
}));
vi.mock("../../core/gateway", async (original) => ({
  ...(await original<typeof import("../../core/gateway")>()),
  isDesktop: () => opener.desktop,
  openExternalUrl: opener.openExternalUrl,
}));

import { chatState } from "../../core/stores/chatState";
import { handleShortcutKey } from "./keyboard";
import { handleContentClick, handleContentKey } from "./links";
import { clearDetail, detail, openMemo, setTabDirect, tab } from "./navigation";
import { handlePaletteSubmit } from "../chat/paletteHandover";
import { provideFrameHooks } from "./registry";
import { lightbox, openLightbox } from "./windowState";

const onKey = (event: KeyboardEvent) => handleShortcutKey(event, true);
let removeHooks = () => {};
beforeAll(() => {
  window.addEventListener("keydown", onKey);
  // The chat and thread operations reach the frame through the area's hooks.
  removeHooks = provideFrameHooks({
    startNewConversation: () => chat.startNewThread(),
    focusSearch: () => threads.focusSearch(),
    openThreadLink: (id) => threads.openThreadByLink(id),
    organizeOnLeave: () => threads.organizeOnLeave(),
  });
});
afterAll(() => {
  window.removeEventListener("keydown", onKey);
  removeHooks();
});

beforeEach(() => {
  vi.clearAllMocks();
  setTabDirect("chat");
  clearDetail();
});

function press(init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event;
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("shortcuts on the window", () => {
  it.each([
    ["⌘3 opens Projects", { key: "3", metaKey: true }, "chat", "projects", true],
    ["⌘6 opens Settings", { key: "6", metaKey: true }, "chat", "settings", true],
    ["⌘⇧2 still switches", { key: "2", metaKey: true, shiftKey: true }, "chat", "agent", true],
    ["⌘7 does nothing", { key: "7", metaKey: true }, "chat", "chat", false],
    ["⌘⌃1 is ignored", { key: "1", metaKey: true, ctrlKey: true }, "todo", "todo", false],
    ["⌥⌘1 is ignored", { key: "1", metaKey: true, altKey: true }, "todo", "todo", false],
    ["a plain digit is typing", { key: "1" }, "todo", "todo", false],
  ] as const)("%s", async (_name, init, from, to, handled) => {
    setTabDirect(from);
    const event = press(init);
    await settled();
    expect(tab()).toBe(to);
    expect(event.defaultPrevented).toBe(handled);
  });

  it("⌘N opens a new memo on the Memos tab and a new thread elsewhere", async () => {
    setTabDirect("memo");
    press({ key: "N", metaKey: true });
    expect(detail()).toEqual({ kind: "memo", filename: "", isNew: true });
    expect(chat.startNewThread).not.toHaveBeenCalled();

    setTabDirect("todo");
    press({ key: "n", metaKey: true });
    await settled();
    expect(tab()).toBe("chat");
    expect(chat.startNewThread).toHaveBeenCalledTimes(1);
  });

  it("⌘F goes to Chats and focuses the history search", async () => {
    setTabDirect("agent");
    press({ key: "f", metaKey: true });
    await settled();
    expect(tab()).toBe("chat");
    expect(threads.focusSearch).toHaveBeenCalledTimes(1);
  });

  it("Escape closes the lightbox and is left alone otherwise", () => {
    openLightbox("data:image/png;base64,AAAA");
    expect(press({ key: "Escape" }).defaultPrevented).toBe(true);
    expect(lightbox()).toBeNull();
    expect(press({ key: "Escape" }).defaultPrevented).toBe(false);
  });
});

describe("palette hand-over", () => {
  it("ignores a blank text", async () => {
    openMemo("m.md");
    setTabDirect("todo");
    await handlePaletteSubmit({ text: "   ", conversation_id: "desktop-x" });
    expect(tab()).toBe("todo");
    expect(chat.sendChatText).not.toHaveBeenCalled();
  });

  it("opens the palette's conversation empty on Chats, then sends the text", async () => {
    chatState.setActiveId("old");
    chatState.setLines([{ role: "user", text: "earlier" }]);
    setTabDirect("todo");
    openMemo("m.md");
    let atSend: unknown = null;
    chat.sendChatText.mockImplementationOnce(async (text: string) => {
      atSend = { text, active: chatState.activeId(), lines: chatState.lines().length, tab: tab(), detail: detail().kind };
    });
    await handlePaletteSubmit({ text: "summarise today", conversation_id: "desktop-new" });
    expect(atSend).toEqual({ text: "summarise today", active: "desktop-new", lines: 0, tab: "chat", detail: "none" });
    expect(threads.leaveExternalView).toHaveBeenCalled();
    expect(threads.clearSearch).toHaveBeenCalled();
    expect(viewState.setAttachments).toHaveBeenCalledWith([]);
    expect(threads.organizeOnLeave).not.toHaveBeenCalled();
    expect(chat.focusComposer).toHaveBeenCalled(); // typing goes on in the composer
  });
});

describe("links inside rendered content", () => {
  /** Clicks inside `html` with the handler on the body; reports whether it took the click over. */
  function click(html: string, selector: string): { defaultPrevented: boolean } {
    document.body.innerHTML = html;
    let taken = false;
    const listener = (event: MouseEvent) => {
      handleContentClick(event);
      taken = event.defaultPrevented;
      event.preventDefault(); // jsdom cannot follow links
    };
    document.body.addEventListener("click", listener);
    document.querySelector(selector)!.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 }));
    document.body.removeEventListener("click", listener);
    return { defaultPrevented: taken };
  }

  it("opens a thread link from an element inside the link", () => {
    const event = click(`<div class="message-body"><a href="#" data-thread="t9"><b>see</b></a></div>`, "b");
    expect(event.defaultPrevented).toBe(true);
    expect(threads.openThreadByLink).toHaveBeenCalledWith("t9");
  });

  it.each([
    ["desktop: system browser", true, true],
    ["browser: the link's own behaviour", false, false],
  ])("https link, %s", (_name, desktop, taken) => {
    opener.desktop = desktop;
    const event = click(`<div class="message-body"><a href="HTTPS://example.com/x">x</a></div>`, "a");
    expect(event.defaultPrevented).toBe(taken);
    expect(opener.openExternalUrl).toHaveBeenCalledTimes(taken ? 1 : 0);
    opener.desktop = false;
  });

  it("Enter on a focused in-app link opens it; elsewhere Enter is left alone", () => {
    document.body.innerHTML = `<div class="message-body"><a role="link" tabindex="0" data-thread="t4">x</a></div><p tabindex="0">p</p>`;
    const listen = (event: Event) => handleContentClick(event as MouseEvent);
    document.body.addEventListener("click", listen);
    const enter = (selector: string) => {
      const event = new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true });
      document.querySelector(selector)!.addEventListener("keydown", (e) => handleContentKey(e as KeyboardEvent), { once: true });
      document.querySelector(selector)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(enter("p")).toBe(false);
    expect(threads.openThreadByLink).not.toHaveBeenCalled();
    expect(enter("a")).toBe(true);
    expect(threads.openThreadByLink).toHaveBeenCalledWith("t4");
    document.body.removeEventListener("click", listen);
  });

  it("leaves links outside rendered content alone", () => {
    const event = click(`<nav><a href="#" data-thread="t9">x</a></nav>`, "a");
    expect(event.defaultPrevented).toBe(false);
    expect(threads.openThreadByLink).not.toHaveBeenCalled();
  });
});
