import "./frame/frame.css";
import { Show, createEffect, createSignal, lazy, onCleanup, onMount, untrack } from "solid-js";
import { accessRefused, isDesktop } from "../core/gateway";
import { t } from "../core/i18n";
import { loadMarkdownRenderer } from "../core/render";
import { chatState } from "../core/stores/chatState";
import { AlignmentStatus } from "../setup/AlignmentStatus";
import { runOnboardingIfDue } from "../setup/onboarding";
import { showSetupWizard } from "../setup/logic/stages";
import { focusComposer, startGrowIntro } from "./chat/chatActions";
import { chatDropHandlers, dragging } from "./chat/dropFiles";
import { registerAreas } from "./areas";
import { watchAttention } from "./attention";
import { gatewayReady, startMainWindow } from "./frame/lifecycle";
import { handleContentClick, handleContentKey } from "./frame/links";
import { liveStatus } from "./frame/mainChannel";
import { LastKnownMark } from "./frame/LastKnownMark";
import { startAddressBar } from "./frame/addressBar";
import { MainArea } from "./frame/MainArea";
import { NoTrayNotice } from "./frame/NoTrayNotice";
import { detail, memoMode, persistNavigation, restoreNavigation, tab } from "./frame/navigation";
import { TAB_LABEL_KEYS } from "./logic/navigation";
import { Lightbox } from "./frame/Overlays";
import { ToastRegion } from "../core/kit/toast";
import { Sidebar } from "./frame/Sidebar";
import {

  appInfo,
  clearNeedsOnboarding,
  clearNeedsSetup,
  closeDrawer,
  drawerOpen,
  gatewayMissing,
  toggleDrawer,
  touchLayout,
} from "./frame/windowState";

// The start-up screens are seen on a first run only: their code loads when they show.
const EnvScreen = lazy(() => import("../setup/EnvScreen").then((m) => ({ default: m.EnvScreen })));
const SetupWizard = lazy(() => import("../setup/SetupWizard").then((m) => ({ default: m.SetupWizard })));
// So is the screen for a refused access key, and the dialog library they all sit in.
const AccessRefused = lazy(() => import("./frame/AccessRefused").then((m) => ({ default: m.AccessRefused })));

/** The main window: sidebar with the tabs and their lists, the main area, and the start-up overlays. */
export function MainView() {
  registerAreas();
  restoreNavigation();

  createEffect(() => {
    // Track all four kept values; any change writes them.
    tab();
    memoMode();
    detail();
    chatState.activeId();
    persistNavigation();
  });
  watchAttention();

  createEffect(() => {
    const info = appInfo();
    const stage = { needsSetup: info.needs_setup, needsOnboarding: info.needs_onboarding, liveStatus: liveStatus() };
    untrack(() => void runOnboardingIfDue({ ...stage, startIntro: () => startGrowIntro(), clearNeedsOnboarding }));
  });

  onMount(() => {
    // Answers need the Markdown renderer soon after start: fetch it right after
    // the first frame, so that it does not delay that frame.
    requestAnimationFrame(() => setTimeout(() => void loadMarkdownRenderer(), 0));
    const stop = startMainWindow();
    onCleanup(stop);
    onCleanup(startAddressBar());
  });

  /** Files dropped on the main area attach to the chat while it is shown. */
  const chatShown = () => tab() === "chat" && detail().kind === "none";
  const menuLabel = () => t(drawerOpen() ? "nav.close_menu" : "nav.menu");
  // The phone drawer (narrow layout): while closed it is out of sight, so out of reach too.
  const narrowQuery = typeof window.matchMedia === "function" ? window.matchMedia("(max-width: 720px)") : null;
  const [narrow, setNarrow] = createSignal(narrowQuery?.matches ?? false);
  const followNarrow = (e: MediaQueryListEvent) => setNarrow(e.matches);
  narrowQuery?.addEventListener("change", followNarrow);
  onCleanup(() => narrowQuery?.removeEventListener("change", followNarrow));

  return (
    <div
      class="layout"
      classList={{
        "build-mode": chatState.intentMode() === "build",
        "sidebar-open": drawerOpen(),
        "touch-layout": touchLayout(),
      }}
    >
      <button
        type="button"
        class="menu-toggle"
        title={menuLabel()}
        aria-label={menuLabel()}
        aria-expanded={drawerOpen()}
        onClick={toggleDrawer}
      >
        {drawerOpen() ? "✕" : "☰"}
      </button>
      <div class="sidebar-scrim" onClick={closeDrawer} />
      <Sidebar hidden={narrow() && !drawerOpen()} />
      <main
        class="chat-area"
        classList={{ "is-dragging": dragging() }}
        onClick={handleContentClick}
        onKeyDown={handleContentKey}
        onDragEnter={(event) => chatShown() && chatDropHandlers.onDragEnter(event)}
        onDragOver={(event) => chatShown() && chatDropHandlers.onDragOver(event)}
        onDragLeave={(event) => chatDropHandlers.onDragLeave(event)}
        onDrop={(event) => chatShown() && chatDropHandlers.onDrop(event)}
      >
        <h1 class="visually-hidden">{t(TAB_LABEL_KEYS[tab()])}</h1>
        {/* The chat says it in its composer; every other page says it here. */}
        <Show when={liveStatus() === "down" && tab() !== "chat" && !accessRefused()}>
          <p class="offline-banner" role="status">
            {t("offline.banner")} <LastKnownMark />
          </p>
        </Show>
        <MainArea />
      </main>
      <Lightbox />
      <ToastRegion label={t("toast.region")} />
      {/* The gateway is restarted to match the application only on the desktop. */}
      <Show when={isDesktop()}>
        <AlignmentStatus />
        <NoTrayNotice />
      </Show>
      <Show when={gatewayMissing()}>
        <EnvScreen onReady={gatewayReady} />
      </Show>
      <Show when={accessRefused()}>
        <AccessRefused />
      </Show>
      <Show when={!accessRefused() && !gatewayMissing() && showSetupWizard({ needsSetup: appInfo().needs_setup, needsOnboarding: false, liveStatus: liveStatus() })}>
        <SetupWizard
          onDone={() => {
            clearNeedsSetup();
            focusComposer(); // typing after set-up goes to the chat
          }}
        />
      </Show>
    </div>
  );
}
