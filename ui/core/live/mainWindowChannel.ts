import { accessRefused, gatewayBaseUrl, gatewayRequest, isAndroidWebView, isDesktop, liveChannelUrl } from "../gateway";
import { currentLanguage, t } from "../i18n";
import { agentStore } from "../stores/agentStore";
import { chatState } from "../stores/chatState";
import { applyAndroidWebViewReload } from "./androidReload";
import { createMainChannel, type MainChannel, type MainChannelDeps } from "./mainChannel";

/** What the main window itself supplies: its tab, thread list, attention rules and catch-up steps. */
export type MainWindowHooks = Omit<MainChannelDeps, "url" | "chat" | "agent" | "t">;

/**
 * The main window's live channel on the page's gateway, wired to the shared chat
 * state and agent store. It does not connect by itself: the boot gate calls
 * `connect` once the gateway answers, and the view calls `dispose` on unmount.
 */
export function createMainWindowChannel(hooks: MainWindowHooks): MainChannel {
  return createMainChannel({
    ...hooks,
    // The scripted agent answers in the interface's language.
    url: () => withLanguage(liveChannelUrl),
    mayConnect: () => !accessRefused(),
    // A socket refused for its key closes like a lost connection; one plain
    // request tells the two apart (a 401 stops the retries).
    onClose: isDesktop() ? undefined : () => void gatewayRequest(`${gatewayBaseUrl}/api/app-info`).catch(() => {}),
    chat: chatState,
    agent: agentStore,
    t,
  });
}

/**
 * Reloads the page inside an Android web view when it comes back into view, at
 * most once every 3 seconds; returns whether it reloads.
 */
export function reloadAndroidWebViewIfDue(): boolean {
  if (typeof window === "undefined" || typeof document === "undefined") return false;
  let session: Storage | null = null;
  try {
    session = window.sessionStorage;
  } catch {
    session = null;
  }
  return applyAndroidWebViewReload({
    isAndroidWebView,
    isVisible: () => document.visibilityState === "visible",
    now: () => Date.now(),
    session,
    reload: () => window.location.reload(),
  });
}

/** A live channel's address naming the interface's language (`lang`), which the gateway's own texts follow. */
export function withLanguage(url: string, language = currentLanguage): string {
  return `${url}${url.includes("?") ? "&" : "?"}lang=${language}`;
}
