import { quietly } from "./quietly";
import { createLiveChannel, type LiveChannel, type SocketConstructor, type Timers } from "./liveChannel";
import { createMainDispatch, type AgentStoreHooks, type MainDispatchDeps } from "./mainDispatch";
import type { FrameHandlerTable } from "./frames";

export interface MainChannelDeps extends MainDispatchDeps {
  url: () => string;
  agent: AgentStoreHooks & { refreshAll(): unknown };
  /**
   * Catching up after the socket opened: reload the thread list and the shown
   * messages, the app information and the current tab's data.
   */
  onOpen?(): void;
  /** The rest of the window's resume: app information, update check, threads, tab data. */
  onResume?(): void;
  /** After the socket closed (any running turn is already marked interrupted). */
  onClose?(): void;
  /** See `LiveChannelOptions.mayConnect`. */
  mayConnect?(): boolean;
  /** Frames other views of the main window handle; they take precedence over the built-in table. */
  extraHandlers?: FrameHandlerTable;
  WebSocket?: SocketConstructor;
  timers?: Timers;
}

export interface MainChannel extends LiveChannel {
  /** Called when the window gains focus or the page becomes visible. */
  resume(): void;
}

/** The main window's live channel: its socket, its frame table and its catch-up on (re)connection. */
export function createMainChannel(deps: MainChannelDeps): MainChannel {
  const handlers: FrameHandlerTable = { ...createMainDispatch(deps), ...deps.extraHandlers };
  const channel = createLiveChannel({
    url: deps.url,
    handlers,
    WebSocket: deps.WebSocket,
    timers: deps.timers,
    mayConnect: deps.mayConnect,
    onOpen: () => {
      quietly(() => deps.onOpen?.());
      quietly(() => deps.agent.refreshAll());
    },
    onClose: () => {
      // No turn can finish over a closed socket: each running turn is kept as
      // interrupted (with what had streamed in) and the composer is free again.
      deps.chat.interruptTurns();
      quietly(() => deps.onClose?.());
    },
  });
  return {
    ...channel,
    resume: () => {
      channel.reconnectNow();
      quietly(() => deps.onResume?.());
      quietly(() => deps.agent.refreshAll());
    },
  };
}
