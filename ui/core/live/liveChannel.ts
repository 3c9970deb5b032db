import { createSignal, type Accessor } from "solid-js";
import { parseFrame, type Frame, type FrameHandlerTable, type TerminalDataFrame } from "./frames";
import { noteTerminalData } from "./terminalAcks";

export type LiveStatus = "connecting" | "ok" | "down";

/** The part of the browser WebSocket the channel uses. */
export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((ev: Event) => unknown) | null;
  onclose: ((ev: CloseEvent) => unknown) | null;
  onerror: ((ev: Event) => unknown) | null;
  onmessage: ((ev: MessageEvent) => unknown) | null;
}
export type SocketConstructor = new (url: string) => SocketLike;

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

// WebSocket ready states (the constants are not on every fake).
const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;

export const RECONNECT_DELAY_MS = 2000;
/** A socket still connecting after this long counts as stuck: a resume replaces it. */
export const STUCK_CONNECTING_MS = 5000;

// Views that keep state fed by frames (the runner terminals) need to know when
// any channel of the page (re)opened: frames sent while it was down are lost.
const openListeners = new Set<() => void>();

/** Calls `listener` whenever a live channel of this page opens; returns the function that removes it. */
export function onLiveChannelOpen(listener: () => void): () => void {
  openListeners.add(listener);
  return () => {
    openListeners.delete(listener);
  };
}

function announceOpen(): void {
  for (const listener of [...openListeners]) {
    try {
      listener();
    } catch {
      // One listener's failure must not keep the others from catching up.
    }
  }
}

export interface LiveChannelOptions {
  /** Address of the live channel; read at every connection attempt. */
  url: () => string;
  /** Handlers by frame type; unknown types are ignored. */
  handlers: FrameHandlerTable;
  /** Runs after the socket opened (the status is already "ok"). */
  onOpen?: () => void;
  /** Runs after the socket closed (the status is already "down"). */
  onClose?: () => void;
  /** False while connecting cannot help (the gateway refused the access key): no attempt is made. */
  mayConnect?: () => boolean;
  WebSocket?: SocketConstructor;
  timers?: Timers;
}

export interface LiveChannel {
  status: Accessor<LiveStatus>;
  /** Why the channel is down: "disconnected", "error", or the construction failure. */
  errorText: Accessor<string>;
  /** Opens the socket unless one is open or opening. */
  connect(): void;
  /** Drops a socket stuck connecting or closing, then connects. An open socket is kept. */
  reconnectNow(): void;
  /** Sends one frame; false when the socket is not open or the send failed. */
  send(frame: object): boolean;
  isOpen(): boolean;
  /** Handles one parsed frame through the handler table. */
  dispatch(frame: Frame): void;
  /** Closes the socket for good; no reconnect follows. */
  dispose(): void;
}

function defaultTimers(): Timers {
  return {
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

export function createLiveChannel(options: LiveChannelOptions): LiveChannel {
  const Ctor: SocketConstructor | undefined =
    options.WebSocket ?? (globalThis.WebSocket as unknown as SocketConstructor | undefined);
  const timers = options.timers ?? defaultTimers();
  const [status, setStatus] = createSignal<LiveStatus>("connecting");
  const [errorText, setErrorText] = createSignal("");

  let socket: SocketLike | null = null;
  let connectingSince = 0;
  let reconnectTimer: unknown = null;
  let disposed = false;

  function scheduleReconnect(): void {
    if (disposed || reconnectTimer !== null) return;
    reconnectTimer = timers.setTimeout(() => {
      reconnectTimer = null;
      connect();
    }, RECONNECT_DELAY_MS);
  }

  function dispatch(frame: Frame): void {
    const handler = options.handlers[frame.type];
    if (!handler) return;
    try {
      handler(frame);
    } catch {
      // A faulty frame must not take the channel down.
    }
  }

  function connect(): void {
    if (disposed) return;
    if (options.mayConnect && !options.mayConnect()) {
      setStatus("down");
      return;
    }
    if (socket && (socket.readyState === OPEN || socket.readyState === CONNECTING)) return;
    setStatus("connecting");
    setErrorText("");
    let ws: SocketLike;
    try {
      if (!Ctor) throw new Error("ws failed");
      ws = new Ctor(options.url());
    } catch (err) {
      socket = null;
      setStatus("down");
      setErrorText((err instanceof Error && err.message) || "ws failed");
      scheduleReconnect();
      return;
    }
    socket = ws;
    connectingSince = Date.now();
    // Events of a socket that was replaced or disposed are stale: they must not
    // mark a newer, healthy connection as down.
    const current = () => socket === ws && !disposed;
    ws.onopen = () => {
      if (!current()) return;
      setStatus("ok");
      setErrorText("");
      options.onOpen?.();
      announceOpen();
    };
    ws.onclose = () => {
      if (!current()) return;
      setStatus("down");
      setErrorText("disconnected");
      options.onClose?.();
      scheduleReconnect();
    };
    ws.onerror = () => {
      if (!current()) return;
      setStatus("down");
      setErrorText("error");
    };
    ws.onmessage = (ev) => {
      if (!current()) return;
      const frame = parseFrame(ev.data);
      if (!frame) return;
      dispatch(frame);
      if (frame.type === "terminal_data") noteTerminalData(send, frame as TerminalDataFrame);
    };
  }

  function dropSocket(): void {
    const ws = socket;
    socket = null;
    if (!ws) return;
    try {
      ws.close();
    } catch {
      // Closing a half-open socket may throw; it is gone either way.
    }
  }

  function reconnectNow(): void {
    if (disposed) return;
    // A socket that has only just started connecting (the page's first, with the
    // window's first focus right behind it) is left to finish: replacing it
    // would open the channel twice.
    const stuck = socket?.readyState === CONNECTING && Date.now() - connectingSince >= STUCK_CONNECTING_MS;
    if (socket && (stuck || socket.readyState === CLOSING)) dropSocket();
    connect();
  }

  function send(frame: object): boolean {
    if (!socket || socket.readyState !== OPEN) return false;
    try {
      socket.send(JSON.stringify(frame));
      return true;
    } catch {
      return false;
    }
  }

  function dispose(): void {
    disposed = true;
    if (reconnectTimer !== null) {
      timers.clearTimeout(reconnectTimer);
      reconnectTimer = null;
    }
    dropSocket();
  }

  return {
    status,
    errorText,
    connect,
    reconnectNow,
    send,
    isOpen: () => socket !== null && socket.readyState === OPEN,
    dispatch,
    dispose,
  };
}
