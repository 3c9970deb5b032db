import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const boot = vi.hoisted(() => ({
  runBootGate: vi.fn(async (): Promise<"env-screen" | "connect"> => "connect"),
  alignGatewayVersion: vi.fn(async () => {}),
}));
const live = vi.hoisted(() => ({ connect: vi.fn(), dispose: vi.fn(), resume: vi.fn(), setStatus: (_s: string) => {} }));

vi.mock("../setup/bootGate", () => boot);
vi.mock("../setup/EnvScreen", () => ({
  EnvScreen: (props: { onReady: () => void }) => (
    <button type="button" class="env-stub" onClick={() => props.onReady()}>
      ready
    </button>
  ),
}));
vi.mock("../setup/SetupWizard", () => ({
  SetupWizard: (props: { onDone: () => void }) => (
    <button type="button" class="wizard-stub" onClick={() => props.onDone()}>
      done
    </button>
  ),
}));
vi.mock("./chat/ChatView", () => ({ ChatView: () => <div class="chat-view-stub" /> }));
vi.mock("./threads/ThreadSidebar", () => ({
  ThreadSidebar: () => (
    <div class="thread-list-stub">
      <div class="thread-item">
        <span class="thread-title">A thread</span>
        <button type="button" class="thread-delete">x</button>
      </div>
    </div>
  ),
}));
vi.mock("./chat/chatActions", () => ({
  openThread: vi.fn(),
  startGrowIntro: vi.fn(async () => true),
  focusComposer: vi.fn(),
  scrollToBottom: vi.fn(),
  loadThreadMessages: vi.fn(async () => {}),
  startNewThread: vi.fn(),
  discussMemo: vi.fn(),
  sendSkillComment: vi.fn(async () => {}),
  sendChatText: vi.fn(async () => {}),
  attachFiles: vi.fn(async () => {}),
}));
vi.mock("./threads/threadActions", () => ({
  organizeOnLeave: vi.fn(),
  openThreadByLink: vi.fn(async () => {}),
  reloadExternalThreads: vi.fn(async () => {}),
  reloadThreads: vi.fn(async () => {}),
  startThreadClock: vi.fn(() => () => {}),
  externalView: () => null,
  focusSearch: vi.fn(),
  clearSearch: vi.fn(),
  leaveExternalView: vi.fn(),
}));
vi.mock("../core/live", async (original) => {
  const { createSignal: signal } = await import("solid-js");
  const [status, setStatus] = signal("connecting");
  live.setStatus = setStatus as (s: string) => void;
  return {
    ...(await original<typeof import("../core/live")>()),
    reloadAndroidWebViewIfDue: () => false,
    createMainWindowChannel: () => ({
      status,
      errorText: () => "",
      connect: live.connect,
      reconnectNow: vi.fn(),
      send: () => false,
      isOpen: () => false,
      dispatch: vi.fn(),
      dispose: live.dispose,
      resume: live.resume,
    }),
  };
});

import { onReplyArrived } from "./attention";
import { setTabDirect } from "./frame/navigation";
import { openLightbox, setAppInfoFrom, setWindowFocused } from "./frame/windowState";
import { chatState } from "../core/stores/chatState";
import { MainView } from "./MainView";
import { LazyDialog } from "../core/kit/lazyDialog";

const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// The dialogs load their code on first use; load it once up front so that no test waits for it.
beforeAll(async () => {
  await LazyDialog.preload();
});

beforeEach(() => {
  vi.stubGlobal("fetch", vi.fn(() => Promise.reject(new Error("offline"))));
  localStorage.clear();
  setTabDirect("chat");
  live.setStatus("connecting");
  setAppInfoFrom({});
  vi.clearAllMocks();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("main window frame", () => {
  it("shows six labelled tabs and follows the current one", async () => {
    render(() => <MainView />);
    const tabs = Array.from(document.querySelectorAll(".sidebar-tab"));
    expect(tabs.map((b) => b.getAttribute("aria-label"))).toEqual(["Chats", "Agents", "Projects", "To-do", "Memos", "Settings"]);
    expect($(".sidebar-tab.active")?.dataset.tab).toBe("chat");
    expect($(".thread-list-stub")).not.toBeNull();
    expect($(".chat-view-stub")).not.toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Projects" }));
    await flush();
    expect($(".sidebar-tab.active")?.dataset.tab).toBe("projects");
    expect($(".thread-list-stub")).toBeNull();
    // The Projects tab's own pane, loaded on first show.
    await vi.waitFor(() => expect($(".project-empty-main")).not.toBeNull(), { timeout: 5_000 });
    expect(JSON.parse(localStorage.getItem("korvel-navigation-state-v1")!).tab).toBe("projects");
  });

  it("sets the Chats dot for a reply seen elsewhere and clears it on return", async () => {
    render(() => <MainView />);
    setWindowFocused(true);
    chatState.setActiveId("c1");
    fireEvent.click(screen.getByRole("button", { name: "To-do" }));
    await flush();
    await onReplyArrived("answer", "c1");
    expect($('.sidebar-tab[data-tab="chat"] .sidebar-tab-dot')).not.toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Chats" }));
    await flush();
    expect($(".sidebar-tab-dot")).toBeNull();
  });

  it("opens and closes the phone drawer by its rules", () => {
    render(() => <MainView />);
    const menu = $(".menu-toggle")!;
    const open = () => $(".layout")!.classList.contains("sidebar-open");
    expect(menu.getAttribute("aria-label")).toBe("Menu");

    fireEvent.click(menu);
    expect(open()).toBe(true);
    expect(menu.textContent).toBe("✕");
    expect(menu.getAttribute("aria-label")).toBe("Close");
    fireEvent.click($(".sidebar-scrim")!);
    expect(open()).toBe(false);

    fireEvent.click(menu);
    fireEvent.click($(".thread-delete")!);
    expect(open()).toBe(true);
    fireEvent.click($(".sidebar-tab")!);
    expect(open()).toBe(true);
    fireEvent.click($(".thread-title")!);
    expect(open()).toBe(false);
  });

  it("a lightbox closes with a press on it", async () => {
    render(() => <MainView />);
    openLightbox("data:image/png;base64,AAAA");
    // The dialog's code loads with the first picture.
    await waitFor(() => expect($(".image-lightbox img")?.getAttribute("src")).toBe("data:image/png;base64,AAAA"));
    fireEvent.click($(".image-lightbox")!);
    expect($(".image-lightbox")).toBeNull();
  });
});

describe("start-up", () => {
  it("with the gateway missing, shows the environment screen and connects only on its ready signal", async () => {
    boot.runBootGate.mockResolvedValueOnce("env-screen");
    render(() => <MainView />);
    await flush();
    expect($(".env-stub")).not.toBeNull();
    expect(live.connect).not.toHaveBeenCalled();

    fireEvent.click($(".env-stub")!);
    expect(live.connect).toHaveBeenCalledTimes(1);
    expect($(".env-stub")).toBeNull();
  });

  it("a resume connects even while the environment screen is up", async () => {
    boot.runBootGate.mockResolvedValueOnce("env-screen");
    render(() => <MainView />);
    await flush();
    fireEvent(window, new Event("focus"));
    expect(live.resume).toHaveBeenCalledTimes(1);
    expect($(".env-stub")).not.toBeNull();
  });

  it("with the gateway running, connects at once", async () => {
    render(() => <MainView />);
    await flush();
    expect(live.connect).toHaveBeenCalledTimes(1);
    expect($(".env-stub")).toBeNull();
  });

  it("covers the window with the setup wizard while set-up is needed and the channel is up", async () => {
    render(() => <MainView />);
    setAppInfoFrom({ needs_setup: true });
    expect($(".wizard-stub")).toBeNull();
    live.setStatus("ok");
    // The wizard's code loads when it is first shown.
    await vi.waitFor(() => expect($(".wizard-stub")).not.toBeNull());
    fireEvent.click($(".wizard-stub")!);
    expect($(".wizard-stub")).toBeNull();
  });

  it("closes the channel when the view goes away", () => {
    const { unmount } = render(() => <MainView />);
    unmount();
    expect(live.dispose).toHaveBeenCalled();
  });
});

