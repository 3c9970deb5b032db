// Start-up, catching up and shutting down of the main window view.
import { createEffect, createRoot, untrack } from "solid-js";
import { accessRefused, isDesktop, lastKnownSince } from "../../core/gateway";
import { NEW_CHAT_EVENT, PALETTE_SUBMIT_EVENT, listenEvent, onWindowFocusChange } from "../../core/bridge";
import { reloadAndroidWebViewIfDue, type MainWindowHooks } from "../../core/live";
import { loadMarkdownRenderer } from "../../core/render";
import { takePendingOpen } from "../../core/pendingOpen";
import { agentStore } from "../../core/stores/agentStore";
import { modelStore } from "../../core/stores/modelStore";
import { runBootGate } from "../../setup/bootGate";
import { APP_INFO_REFRESH_MS, EXTERNAL_THREADS_REFRESH_MS } from "../logic/timing";
import { checkShellUpdate, reloadAppInfo } from "./appInfo";
import { handleShortcutKey } from "./keyboard";
import { connectLive, listsUnknown, startMainChannel, stopMainChannel } from "./mainChannel";
import { openAgentTask, openFilePath, refreshTabData, reloadTabData, resumeMainWindow, switchTab, tab } from "./navigation";
import { callHook, runHook } from "./registry";
import { setGatewayMissing, setWindowFocused, updateTouchLayout } from "./windowState";

function quietly(run: () => unknown): void {
  try {
    void Promise.resolve(run()).catch(() => {});
  } catch {
    // every reload the frame triggers ignores its errors
  }
}

/** What the live channel asks of the main window. */
export function mainWindowHooks(): MainWindowHooks {
  return {
    reloadThreads: () => callHook("reloadThreads"),
    onReplyArrived: (text, conversationId) => callHook("onReplyArrived", text, conversationId),
    notifyAlways: (title, body, sound) => callHook("notifyAlways", title, body, sound),
    notifyIfUnfocused: (title, body, sound) => callHook("notifyIfUnfocused", title, body, sound),
    bounceDock: () => callHook("bounceDock"),
    currentTab: () => tab(),
    reloadTabData: (which) => reloadTabData(which),
    reloadProjects: () => callHook("reloadProjects"),
    handleGrowImport: (event) => void callHook("handleGrowImport", event),
    scrollToBottom: () => runHook("scrollChatToBottom"),
    onOpen: () => {
      // A Markdown renderer that failed to load while the gateway was away loads now.
      quietly(loadMarkdownRenderer);
      quietly(() => callHook("catchUpChat", tab()));
      quietly(reloadAppInfo);
      quietly(refreshTabData);
      // Proposals shown from their kept copy (the sidebar counts them on every tab) are read afresh.
      if (lastKnownSince() !== null) quietly(() => agentStore.refreshTasks());
    },
    onResume: () => {
      quietly(reloadAppInfo);
      quietly(() => checkShellUpdate(false));
      quietly(() => callHook("catchUpChat", tab()));
      quietly(refreshTabData);
    },
  };
}

/** The gateway answered (at once, or later through the environment screen): connect. */
export function gatewayReady(): void {
  setGatewayMissing(false);
  connectLive();
}

function openPendingTarget(): void {
  const target = takePendingOpen();
  if (!target) return;
  if (target.kind === "agentTask") quietly(() => openAgentTask(target.id));
  else if (target.kind === "thread") quietly(() => callHook("openThreadLink", target.id));
  else quietly(() => openFilePath(target.path));
}

/**
 * Runs the start-up sequence of the view and returns what undoes it on unmount.
 * Inside an Android web view that is due for a fresh page, it only reloads.
 */
export function startMainWindow(): () => void {
  if (reloadAndroidWebViewIfDue()) return () => {};

  const undo: (() => void)[] = [];
  const listen = (target: Window | Document, type: string, handler: (event: Event) => void) => {
    target.addEventListener(type, handler);
    undo.push(() => target.removeEventListener(type, handler));
  };

  startMainChannel(mainWindowHooks());

  // The thread list is asked for once the live channel opens; a page opened
  // while the gateway is away asks at once, so the last known list shows.
  undo.push(
    createRoot((dispose) => {
      let asked = false;
      createEffect(() => {
        if (asked || !listsUnknown()) return;
        asked = true;
        quietly(() => callHook("catchUpChat", untrack(tab)));
      });
      return dispose;
    }),
  );

  // The gateway's version update runs beside the connected window; a line tells how it goes.
  void runBootGate()
    .then((result) => {
      if (result === "env-screen") setGatewayMissing(true);
      else gatewayReady();
    })
    .catch(() => gatewayReady());

  quietly(() => modelStore.refresh());
  quietly(() => callHook("loadFocusNote"));
  quietly(() => agentStore.refreshTasks());
  quietly(() => agentStore.refreshBriefing());

  openPendingTarget();

  if (isDesktop()) {
    quietly(() => checkShellUpdate(true));
    undo.push(
      onWindowFocusChange((focused) => {
        setWindowFocused(focused);
        if (focused) resumeMainWindow();
      }),
    );
    undo.push(listenEvent(PALETTE_SUBMIT_EVENT, (payload) => quietly(() => callHook("handlePaletteSubmit", payload))));
    // `korvel-desktop --new-chat`: the shell has shown the window.
    undo.push(
      listenEvent(NEW_CHAT_EVENT, () =>
        quietly(async () => {
          await switchTab("chat");
          runHook("startNewConversation");
        }),
      ),
    );
  } else {
    setWindowFocused(document.hasFocus());
    listen(window, "focus", () => {
      setWindowFocused(true);
      resumeMainWindow();
    });
    listen(window, "blur", () => setWindowFocused(false));
  }

  const onVisible = () => {
    if (document.visibilityState !== "visible") return;
    if (!reloadAndroidWebViewIfDue()) resumeMainWindow();
  };
  listen(document, "visibilitychange", onVisible);
  listen(window, "pageshow", onVisible);

  listen(window, "keydown", (event) => handleShortcutKey(event as KeyboardEvent));

  listen(window, "resize", updateTouchLayout);
  listen(window, "orientationchange", updateTouchLayout);
  updateTouchLayout();

  // Nothing is asked again while the gateway refuses this page's key.
  const hourly = setInterval(() => {
    if (accessRefused()) return;
    quietly(reloadAppInfo);
    quietly(() => checkShellUpdate(true));
  }, APP_INFO_REFRESH_MS);
  const external = setInterval(() => {
    if (!accessRefused()) quietly(() => callHook("reloadExternalThreads"));
  }, EXTERNAL_THREADS_REFRESH_MS);
  undo.push(() => clearInterval(hourly), () => clearInterval(external));
  try {
    const stopClock = runHook("startClocks");
    if (typeof stopClock === "function") undo.push(stopClock);
  } catch {
    // the thread list simply keeps its last relative times
  }

  return () => {
    quietly(() => callHook("organizeOnLeave"));
    stopMainChannel();
    for (const step of undo.splice(0).reverse()) {
      try {
        step();
      } catch {
        // keep tearing down
      }
    }
    quietly(() => callHook("flushFocusNote"));
  };
}
