// Keeps the place (tab and open item) in the address so Back and Forward move
// within the app and a place can be linked. An open drawer, dialog, picture or
// preview has a history entry of its own: Back closes it first.
import { batch, createEffect, createRoot, on, untrack } from "solid-js";
import { closeTopModal, modalDepth } from "../../core/kit/layers";
import { routeFromHash } from "../../core/routes";
import { chatState } from "../../core/stores/chatState";
import { historyStep, placeFromHash, placeOf, placeToHash, type Place } from "../logic/place";
import {
  clearDetail,
  closePreview,
  detail,
  memoMode,
  openAgentTask,
  openMemo,
  openProject,
  openSettingsSection,
  setTabDirect,
  switchMemoMode,
  switchTab,
  tab,
} from "./navigation";
import { callHook } from "./registry";
import { closeDrawer, closeLightbox, drawerOpen, lightbox } from "./windowState";

interface EntryState {
  korvelOverlay?: boolean;
}

const currentPlace = (): Place => placeOf(tab(), memoMode(), detail(), chatState.activeId());

function overlayOpen(): boolean {
  return drawerOpen() || detail().kind === "preview" || lightbox() !== null || modalDepth() > 0;
}

/** Closes the top-most overlay; true when one was open. */
function closeTopOverlay(): boolean {
  if (modalDepth() > 0) return closeTopModal();
  if (lightbox() !== null) {
    closeLightbox();
    return true;
  }
  if (detail().kind === "preview") {
    closePreview();
    return true;
  }
  if (drawerOpen()) {
    closeDrawer();
    return true;
  }
  return false;
}

/** Moves the window to a place named by the address. */
export async function applyPlace(place: Place): Promise<void> {
  switch (place.tab) {
    case "chat":
      if (tab() !== "chat") await switchTab("chat");
      if (place.thread && place.thread !== chatState.activeId()) await callHook("openThreadLink", place.thread);
      return;
    case "agent":
      if (place.task) await openAgentTask(place.task);
      else if (tab() !== "agent") await switchTab("agent");
      else clearDetail();
      return;
    case "projects":
      if (tab() !== "projects") await switchTab("projects");
      if (place.project) openProject(place.project);
      return;
    case "todo":
      if (tab() !== "todo") await switchTab("todo");
      return;
    case "memo":
      if (place.mode !== memoMode()) await switchMemoMode(place.mode);
      if (tab() !== "memo") {
        if (place.memo) setTabDirect("memo");
        else await switchTab("memo");
      }
      if (place.memo) openMemo(place.memo);
      return;
    case "settings":
      if (tab() !== "settings") {
        if (place.section) setTabDirect("settings");
        else await switchTab("settings");
      }
      if (place.section) openSettingsSection(place.section);
      return;
  }
}

function address(hash: string): string {
  return location.pathname + location.search + hash;
}

/**
 * Starts following the place; the address's own place (a link) wins over the
 * one kept from the last visit. Returns what stops it.
 */
export function startAddressBar(): () => void {
  // A place taken from the address is being applied: its steps replace the entry.
  let applying = 0;
  // A Back this module asked for (an overlay closed by other means) is under way;
  // place changes meanwhile wait for it.
  let ownBack = false;
  let entryPlace: Place | null = placeFromHash(location.hash);

  function commit(place: Place): void {
    // The address names another view (the column views): the window is leaving
    // the main view, and a place it settles on meanwhile must not replace it.
    if (ownBack || routeFromHash(location.hash) !== "main") return;
    const overlay = (history.state as EntryState | null)?.korvelOverlay === true;
    if (overlay && !untrack(overlayOpen)) {
      // The overlay closed with this change (a thread picked in the drawer):
      // its entry goes first, then the new place gets one of its own.
      ownBack = true;
      history.back();
      return;
    }
    const step = applying > 0 ? (entryPlace && placeToHash(entryPlace) === placeToHash(place) ? "none" : "replace") : historyStep(entryPlace, place);
    if (step === "none") return;
    const state = overlay ? { korvelOverlay: true } : null;
    const hash = address(placeToHash(place));
    if (step === "push" && overlay) {
      // A tab picked in the open drawer: the drawer's entry becomes the new
      // place's own and the drawer gets a new one above it, so Back retraces
      // every place visited instead of leaving the app early.
      history.replaceState(null, "", hash);
      history.pushState(state, "", hash);
    } else if (step === "push") history.pushState(state, "", hash);
    else history.replaceState(state, "", hash);
    entryPlace = place;
  }

  async function follow(place: Place): Promise<void> {
    applying += 1;
    try {
      await applyPlace(place);
    } catch {
      // the window stays where it is
    } finally {
      applying -= 1;
      commit(untrack(currentPlace));
    }
  }

  const onPop = (event: PopStateEvent) => {
    // A fragment naming another view (the palette, the column views) is the
    // router's: the main window is leaving, not going Back over an overlay.
    if (routeFromHash(location.hash) !== "main") return;
    const state = event.state as EntryState | null;
    if (ownBack) {
      // The overlay's entry is gone; the page's place (changed meanwhile or not)
      // goes on from the entry below it.
      ownBack = false;
      entryPlace = placeFromHash(location.hash);
      commit(untrack(currentPlace));
      return;
    }
    if (!state?.korvelOverlay && untrack(overlayOpen)) {
      // Back with something open over the page: close that and stay where the
      // page is (the entry below may name the place before a tab picked in the drawer).
      batch(() => void closeTopOverlay());
      const here = entryPlace ? placeToHash(entryPlace) : location.hash;
      if (untrack(overlayOpen)) history.pushState({ korvelOverlay: true }, "", address(here));
      else if (location.hash !== here) history.pushState(null, "", address(here));
      return;
    }
    const place = placeFromHash(location.hash);
    if (!place) return;
    entryPlace = place;
    void follow(place);
  };
  window.addEventListener("popstate", onPop);

  const stop = createRoot((dispose) => {
    createEffect(on(currentPlace, (place) => commit(place), { defer: true }));
    createEffect(
      on(
        overlayOpen,
        (open) => {
          const onOverlayEntry = (history.state as EntryState | null)?.korvelOverlay === true;
          if (open && !onOverlayEntry && !ownBack) {
            history.pushState({ korvelOverlay: true }, "", location.href);
          } else if (!open && onOverlayEntry && !ownBack) {
            // Closed by its own button or a tap beside it: take its entry away again.
            ownBack = true;
            history.back();
          }
        },
        { defer: true },
      ),
    );
    return dispose;
  });

  const start = entryPlace;
  if (start) void follow(start);
  else commit(untrack(currentPlace));

  return () => {
    window.removeEventListener("popstate", onPop);
    stop();
  };
}
