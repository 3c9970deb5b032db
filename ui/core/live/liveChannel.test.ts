import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLiveChannel, type LiveChannelOptions } from "./liveChannel";
import { FakeSocket } from "./fakeSocket.test-helper";

function channel(extra: Partial<LiveChannelOptions> = {}) {
  return createLiveChannel({
    url: () => "ws://127.0.0.1:8766/ws",
    handlers: {},
    WebSocket: FakeSocket,
    ...extra,
  });
}

beforeEach(() => {
  FakeSocket.reset();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("connection state and reconnect", () => {
  it("goes connecting → ok → down and reconnects exactly once, 2,000 ms after the close", () => {
    const onOpen = vi.fn();
    const onClose = vi.fn();
    const ch = channel({ onOpen, onClose });
    ch.connect();
    expect(ch.status()).toBe("connecting");
    expect(FakeSocket.instances).toHaveLength(1);
    expect(FakeSocket.last().url).toBe("ws://127.0.0.1:8766/ws");

    FakeSocket.last().open();
    expect(ch.status()).toBe("ok");
    expect(onOpen).toHaveBeenCalledTimes(1);

    // An error is followed by a close; only the close schedules a reconnect.
    FakeSocket.last().fail();
    expect([ch.status(), ch.errorText()]).toEqual(["down", "error"]);
    FakeSocket.last().closed();
    expect([ch.status(), ch.errorText()]).toEqual(["down", "disconnected"]);
    expect(onClose).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(1999);
    expect(FakeSocket.instances).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(FakeSocket.instances).toHaveLength(2);
    expect(ch.status()).toBe("connecting");
    expect(ch.errorText()).toBe("");
    vi.advanceTimersByTime(10_000);
    expect(FakeSocket.instances).toHaveLength(2);

    // The gateway stays away: one attempt every 2 seconds.
    FakeSocket.last().closed();
    vi.advanceTimersByTime(2000);
    expect(FakeSocket.instances).toHaveLength(3);
  });

  it("does not open a second socket while one is open or opening", () => {
    const ch = channel();
    ch.connect();
    ch.connect();
    FakeSocket.last().open();
    ch.connect();
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it.each([
    ["the exception's message", new Error("bad url"), "bad url"],
    ["ws failed without a message", new Error(""), "ws failed"],
    ["ws failed for a non-error", "boom", "ws failed"],
  ])("a socket that cannot be constructed leaves the channel down with %s", (_name, failure, text) => {
    const ch = channel();
    FakeSocket.failNext = failure;
    ch.connect();
    expect([ch.status(), ch.errorText()]).toEqual(["down", text]);
    vi.advanceTimersByTime(2000);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it("schedules nothing after dispose, also when the close arrives later", () => {
    const ch = channel();
    ch.connect();
    FakeSocket.last().open();
    const first = FakeSocket.last();
    ch.dispose();
    expect(first.closeCalls).toBe(1);
    first.closed();
    vi.advanceTimersByTime(10_000);
    expect(FakeSocket.instances).toHaveLength(1);
    ch.connect();
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it("cancels a pending reconnect on dispose", () => {
    const ch = channel();
    ch.connect();
    FakeSocket.last().closed();
    ch.dispose();
    vi.advanceTimersByTime(10_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it("reconnectNow drops a socket stuck connecting, and its late close does not mark the new one down", () => {
    const onClose = vi.fn();
    const ch = channel({ onClose });
    ch.connect();
    const stuck = FakeSocket.last();
    // just started (a page load and its first focus): kept, one socket only
    ch.reconnectNow();
    expect(FakeSocket.instances).toHaveLength(1);
    vi.advanceTimersByTime(5_000);
    ch.reconnectNow();
    expect(stuck.closeCalls).toBe(1);
    expect(FakeSocket.instances).toHaveLength(2);
    FakeSocket.last().open();
    stuck.closed();
    expect(ch.status()).toBe("ok");
    expect(onClose).not.toHaveBeenCalled();
    vi.advanceTimersByTime(10_000);
    expect(FakeSocket.instances).toHaveLength(2);
    // An open socket is kept.
    ch.reconnectNow();
    expect(FakeSocket.instances).toHaveLength(2);
  });
});

describe("send", () => {
  it("sends nothing while the socket is not open and reports it", () => {
    const ch = channel();
    expect(ch.send({ type: "message", text: "hi" })).toBe(false);
    ch.connect();
    expect(ch.send({ type: "message", text: "hi" })).toBe(false);
    FakeSocket.last().open();
    expect(ch.send({ type: "message", text: "hi" })).toBe(true);
    FakeSocket.last().closed();
    expect(ch.send({ type: "message", text: "again" })).toBe(false);
    expect(FakeSocket.instances[0]!.sent).toEqual(['{"type":"message","text":"hi"}']);
  });
});

describe("incoming frames", () => {
  it("dispatches by type, drops unparsable frames and survives a throwing handler", () => {
    const seen: string[] = [];
    const ch = channel({
      handlers: {
        reply: (frame) => seen.push(`reply:${frame.reply}`),
        error: () => {
          throw new Error("handler fault");
        },
      },
    });
    ch.connect();
    const ws = FakeSocket.last();
    ws.open();
    ws.receive("{not json");
    ws.receive("[1,2]");
    ws.receive({ type: 42 });
    ws.receive({ type: "error", error: "x" });
    ws.receive({ type: "unknown_kind" });
    ws.receive({ type: "reply", reply: "hello" });
    expect(seen).toEqual(["reply:hello"]);
    expect(ch.status()).toBe("ok");
    expect(ws.closeCalls).toBe(0);
  });
});

describe("page-wide open announcements", () => {
  it("tells every listener about each (re)open of any channel, and stops after removal", async () => {
    const { onLiveChannelOpen } = await import("./liveChannel");
    const heard: string[] = [];
    const stopA = onLiveChannelOpen(() => heard.push("a"));
    const stopBroken = onLiveChannelOpen(() => {
      throw new Error("broken listener");
    });
    const stopC = onLiveChannelOpen(() => heard.push("c"));
    const first = channel();
    const second = channel();
    first.connect();
    second.connect();
    FakeSocket.instances[0].open();
    FakeSocket.instances[1].open();
    expect(heard).toEqual(["a", "c", "a", "c"]);
    // a stale socket's late open is not an open of the channel
    FakeSocket.instances[0].closed();
    vi.advanceTimersByTime(2000);
    first.dispose();
    FakeSocket.instances[2].open();
    expect(heard).toHaveLength(4);
    stopA();
    second.reconnectNow();
    FakeSocket.instances[1].closed();
    vi.advanceTimersByTime(2000);
    FakeSocket.last().open();
    expect(heard).toEqual(["a", "c", "a", "c", "c"]);
    stopC();
    stopBroken();
  });
});
