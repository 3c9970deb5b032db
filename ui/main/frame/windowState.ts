// Flags of the main window that are not navigation: drawer, layout, focus,
// app information and lightbox. One set per page.
import { createRoot, createSignal } from "solid-js";
import { isDesktop, isTouchDevice } from "../../core/gateway";

export interface AppInfoFlags {
  needs_setup: boolean;
  needs_onboarding: boolean;
  update_available: boolean;
  version: string;
}

const NO_APP_INFO: AppInfoFlags = { needs_setup: false, needs_onboarding: false, update_available: false, version: "" };

function initialFocus(): boolean {
  if (isDesktop()) return true;
  try {
    return typeof document !== "undefined" && document.hasFocus();
  } catch {
    return false;
  }
}

const state = createRoot(() => {
  const [drawerOpen, setDrawerOpen] = createSignal(false);
  const [touchLayout, setTouchLayout] = createSignal(isTouchDevice());
  const [windowFocused, setWindowFocused] = createSignal(initialFocus());
  const [gatewayMissing, setGatewayMissing] = createSignal(false);
  const [appInfo, setAppInfo] = createSignal<AppInfoFlags>(NO_APP_INFO);
  const [shellUpdateFound, setShellUpdateFound] = createSignal(false);
  const [lightbox, setLightbox] = createSignal<string | null>(null);
  return {
    drawerOpen,
    setDrawerOpen,
    touchLayout,
    setTouchLayout,
    windowFocused,
    setWindowFocused,
    gatewayMissing,
    setGatewayMissing,
    appInfo,
    setAppInfo,
    shellUpdateFound,
    setShellUpdateFound,
    lightbox,
    setLightbox,
  };
});

export const {
  drawerOpen,
  touchLayout,
  windowFocused,
  gatewayMissing,
  appInfo,
  shellUpdateFound,
  lightbox,
  setWindowFocused,
  setGatewayMissing,
  setShellUpdateFound,
} = state;

export function openDrawer(): void {
  state.setDrawerOpen(true);
}

export function closeDrawer(): void {
  state.setDrawerOpen(false);
}

export function toggleDrawer(): void {
  state.setDrawerOpen((open) => !open);
}

/** Recomputes the touch layout flag (on resize and orientation change). */
export function updateTouchLayout(): void {
  state.setTouchLayout(isTouchDevice());
}

/** Takes over the members of an app-information answer; missing members read as false / "". */
export function setAppInfoFrom(info: {
  needs_setup?: unknown;
  needs_onboarding?: unknown;
  update_available?: unknown;
  version?: unknown;
}): AppInfoFlags {
  const flags: AppInfoFlags = {
    needs_setup: info.needs_setup === true,
    needs_onboarding: info.needs_onboarding === true,
    update_available: info.update_available === true,
    version: typeof info.version === "string" ? info.version : "",
  };
  state.setAppInfo(flags);
  return flags;
}

export function clearNeedsSetup(): void {
  state.setAppInfo((info) => ({ ...info, needs_setup: false }));
}

export function clearNeedsOnboarding(): void {
  state.setAppInfo((info) => ({ ...info, needs_onboarding: false }));
}

/** The gateway or the desktop application has an update. */
export function updateAvailable(): boolean {
  return state.appInfo().update_available || state.shellUpdateFound();
}

/** Shows an image (a data URL) over the whole window. */
export function openLightbox(dataUrl: string): void {
  state.setLightbox(dataUrl);
}

export function closeLightbox(): void {
  state.setLightbox(null);
}
