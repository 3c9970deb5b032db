// In-page harness for the chat bench: the real chat view on the page's main
// channel, whose socket is a stand-in the bench feeds with frames.
import "../core/theme.css";
import { render } from "solid-js/web";
import { createMainWindowChannel, type SocketLike } from "../core/live";
import { loadMarkdownRenderer } from "../core/render";
import { chatState } from "../core/stores/chatState";
import { openThread, scrollToBottom, startNewThread } from "../main/chat/chatActions";
import { ChatView } from "../main/chat/ChatView";
import { startMainChannel } from "../main/frame/mainChannel";

class StandInSocket implements SocketLike {
  static current: StandInSocket | null = null;
  readyState = 0;
  onopen: ((ev: Event) => unknown) | null = null;
  onclose: ((ev: CloseEvent) => unknown) | null = null;
  onerror: ((ev: Event) => unknown) | null = null;
  onmessage: ((ev: MessageEvent) => unknown) | null = null;
  constructor(_url: string) {
    StandInSocket.current = this;
    setTimeout(() => {
      this.readyState = 1;
      this.onopen?.(new Event("open"));
    }, 0);
  }
  send(): void {}
  close(): void {
    this.readyState = 3;
  }
}

const channel = startMainChannel(
  {
    reloadThreads: () => undefined,
    onReplyArrived: () => undefined,
    notifyAlways: () => undefined,
    notifyIfUnfocused: () => undefined,
    bounceDock: () => undefined,
    currentTab: () => "chat",
    reloadTabData: () => undefined,
    reloadProjects: () => undefined,
    scrollToBottom,
  },
  (hooks) => createMainWindowChannel({ ...hooks, WebSocket: StandInSocket }),
);
channel.connect();

const host = document.getElementById("out")!;
host.style.cssText = "height:100vh;display:flex;flex-direction:column";
render(() => <ChatView />, host);

const nextFrame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));

/** Delivers one text frame as the socket would. */
function deliver(data: string): void {
  StandInSocket.current!.onmessage?.(new MessageEvent("message", { data }));
}

/** Opens a conversation and resolves once its line `lastIndex` is in the page and laid out. */
async function openTimed(id: string, lastIndex: number): Promise<number> {
  const started = performance.now();
  openThread(id);
  for (;;) {
    await nextFrame();
    const last = document.querySelector<HTMLElement>(`[data-line-index="${lastIndex}"]`);
    if (last && last.querySelector(".markdown-body, .plain-body:not(.pending-body)")) {
      void last.getBoundingClientRect();
      return performance.now() - started;
    }
  }
}

/** Resolves once `count` lines are in the page; the time it took. */
async function allBuilt(count: number): Promise<number> {
  const started = performance.now();
  while (document.querySelectorAll(".chat-lines > .line").length < count) await nextFrame();
  return performance.now() - started;
}

/** Streams the deltas at `perMs` deltas per millisecond; resolves with what the page measured. */
async function stream(id: string, deltas: string[], perMs: number) {
  chatState.setActiveId(id);
  deliver(JSON.stringify({ type: "turn_status", conversation_id: id, running: true }));
  const frames = deltas.map((delta) => JSON.stringify({ type: "reply_delta", conversation_id: id, delta }));
  let maxGap = 0;
  let lastFrame = performance.now();
  let watching = true;
  const watch = () => {
    const now = performance.now();
    maxGap = Math.max(maxGap, now - lastFrame);
    lastFrame = now;
    if (watching) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  let dispatchMs = 0;
  let maxDispatch = 0;
  // Times every frame callback (the streamed answer renders in one).
  const renders: number[] = [];
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) =>
    raf((ts) => {
      const t0 = performance.now();
      cb(ts);
      renders.push(performance.now() - t0);
    });
  const started = performance.now();
  let sent = 0;
  await new Promise<void>((done) => {
    const tick = () => {
      const due = Math.min(frames.length, Math.floor((performance.now() - started) * perMs) + 1);
      while (sent < due) {
        const t0 = performance.now();
        deliver(frames[sent++]);
        const spent = performance.now() - t0;
        dispatchMs += spent;
        maxDispatch = Math.max(maxDispatch, spent);
      }
      if (sent < frames.length) setTimeout(tick, 0);
      else done();
    };
    tick();
  });
  await nextFrame();
  await nextFrame();
  watching = false;
  window.requestAnimationFrame = raf;
  renders.sort((a, b) => b - a);
  const blocks = document.querySelectorAll(".line-streaming .message-body").length;
  return { wallMs: performance.now() - started, dispatchMs, maxDispatch, maxFrameGap: maxGap, blocks, slowestRenders: renders.slice(0, 5), renders: renders.length };
}

/**
 * The final reply of the streamed turn: the time its frame takes to handle
 * (the answer's line built, the streamed one taken down) and the time until
 * the next frame after it has been painted.
 */
async function finish(id: string, reply: string): Promise<{ handled: number; painted: number }> {
  const started = performance.now();
  deliver(JSON.stringify({ type: "reply", conversation_id: id, reply }));
  const handled = performance.now() - started;
  await nextFrame();
  await nextFrame();
  return { handled, painted: performance.now() - started };
}

/** Sets the lines directly and reports the synchronous render and the layout that follows. */
function setLinesTimed(lines: { role: "user" | "assistant"; text: string }[]) {
  chatState.setLines([]);
  const t0 = performance.now();
  chatState.setLines(lines);
  const t1 = performance.now();
  void document.body.getBoundingClientRect();
  return { render: t1 - t0, layout: performance.now() - t1 };
}

// Measured with the Markdown renderer loaded, as it is once the window is up.
void loadMarkdownRenderer().then(() =>
  Object.assign(window, { korvelChat: { openTimed, allBuilt, stream, finish, setLinesTimed, startNewThread } }),
);
