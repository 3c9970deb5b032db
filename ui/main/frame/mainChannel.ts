// The main window's one live channel. The view creates it when it mounts and
// disposes of it when it unmounts; everything else reaches it through the
// accessors below, which are safe to call while no channel exists.
import { createEffect, createRoot, createSignal } from "solid-js";
import { createMainWindowChannel, type LiveStatus, type MainChannel, type MainWindowHooks } from "../../core/live";

const [current, setCurrent] = createSignal<MainChannel | null>(null);

/** Creates the page's channel (disposing of an earlier one); it does not connect yet. */
export function startMainChannel(
  hooks: MainWindowHooks,
  create: (hooks: MainWindowHooks) => MainChannel = createMainWindowChannel,
): MainChannel {
  stopMainChannel();
  const channel = create(hooks);
  setCurrent(channel);
  return channel;
}

/** Closes the channel for good (view unmount). */
export function stopMainChannel(): void {
  const channel = current();
  setCurrent(null);
  channel?.dispose();
}

/** "connecting", "ok" or "down"; reactive. */
export function liveStatus(): LiveStatus {
  return current()?.status() ?? "connecting";
}

// Whether the gateway has answered on this page at all: until it has, an
// empty list means "not known", not "nothing there".
const [reached, setReached] = createSignal(false);
createRoot(() =>
  createEffect(() => {
    if (current()?.status() === "ok") setReached(true);
  }),
);

/** The gateway is out of reach and has not been reached since the page loaded: lists are unknown; reactive. */
export function listsUnknown(): boolean {
  return !reached() && liveStatus() === "down";
}

/** Why the channel is down ("disconnected", "error" or the construction failure); reactive. */
export function liveErrorText(): string {
  return current()?.errorText() ?? "";
}

/** Sends one frame; false when the socket is not open. */
export function sendFrame(frame: object): boolean {
  return current()?.send(frame) ?? false;
}

export function isSocketOpen(): boolean {
  return current()?.isOpen() ?? false;
}

/** Opens the socket unless it is open or opening. */
export function connectLive(): void {
  current()?.connect();
}

/** The channel's resume: drop a stale socket, reconnect and catch up. */
export function resumeLive(): void {
  current()?.resume();
}

export const channel = { liveStatus, liveErrorText, sendFrame, isSocketOpen, connectLive, resumeLive };
