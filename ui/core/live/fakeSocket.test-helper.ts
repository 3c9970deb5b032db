import type { SocketLike } from "./liveChannel";

/** A WebSocket stand-in for tests: records what was sent and lets the test drive its events. */
export class FakeSocket implements SocketLike {
  static instances: FakeSocket[] = [];
  static failNext: unknown = undefined;

  readyState = 0;
  sent: string[] = [];
  closeCalls = 0;
  onopen: ((ev: Event) => unknown) | null = null;
  onclose: ((ev: CloseEvent) => unknown) | null = null;
  onerror: ((ev: Event) => unknown) | null = null;
  onmessage: ((ev: MessageEvent) => unknown) | null = null;

  constructor(public url: string) {
    if (FakeSocket.failNext !== undefined) {
      const failure = FakeSocket.failNext;
      FakeSocket.failNext = undefined;
      throw failure;
    }
    FakeSocket.instances.push(this);
  }

  static reset(): void {
    FakeSocket.instances = [];
    FakeSocket.failNext = undefined;
  }

  static last(): FakeSocket {
    const socket = FakeSocket.instances[FakeSocket.instances.length - 1];
    if (!socket) throw new Error("no socket was opened");
    return socket;
  }

  send(data: string): void {
    this.sent.push(data);
  }
  close(): void {
    this.closeCalls += 1;
    this.readyState = 2;
  }

  // ---- driven by the test ----
  open(): void {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }
  receive(data: unknown): void {
    this.onmessage?.(new MessageEvent("message", { data: typeof data === "string" ? data : JSON.stringify(data) }));
  }
  fail(): void {
    this.onerror?.(new Event("error"));
  }
  closed(): void {
    this.readyState = 3;
    this.onclose?.(new Event("close") as CloseEvent);
  }
}
