import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import { createInputQueue } from "./inputQueue";

/** Sends are answered by the test, one at a time. */
function setup() {
  const calls: { data: string; ok: () => void; fail: (message: string) => void }[] = [];
  const queue = createRoot(() =>
    createInputQueue(
      (data) =>
        new Promise((resolve, reject) => {
          calls.push({ data, ok: () => resolve({}), fail: (message) => reject(new Error(message)) });
        }),
    ),
  );
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { queue, calls, settle };
}

describe("typed input goes out in order, one piece at a time", () => {
  it("sends the next piece only after the one before was accepted", async () => {
    const { queue, calls, settle } = setup();
    queue.push("l");
    queue.push("s");
    queue.push("\r");
    expect(calls.map((c) => c.data)).toEqual(["l"]);
    calls[0].ok();
    await settle();
    expect(calls.map((c) => c.data)).toEqual(["l", "s"]);
    calls[1].ok();
    await settle();
    calls[2].ok();
    await settle();
    expect(calls.map((c) => c.data)).toEqual(["l", "s", "\r"]);
    expect(queue.failure()).toBe("");
  });

  it("a failed piece is shown and held with what follows it; retry sends them in order", async () => {
    const { queue, calls, settle } = setup();
    queue.push("a");
    queue.push("b");
    calls[0].fail("HTTP 502");
    await settle();
    expect(queue.failure()).toBe("HTTP 502");
    expect(queue.heldCount()).toBe(2);
    queue.push("c"); // typed while held: waits behind the failed piece
    await settle();
    expect(calls).toHaveLength(1);
    expect(queue.heldCount()).toBe(3);
    queue.retry();
    expect(queue.failure()).toBe("");
    for (let i = 1; i < 4; i++) {
      await settle();
      calls[i].ok();
    }
    await settle();
    expect(calls.map((c) => c.data)).toEqual(["a", "a", "b", "c"]);
  });

  it("discard drops the held input and later typing flows again", async () => {
    const { queue, calls, settle } = setup();
    queue.push("x");
    calls[0].fail("offline");
    await settle();
    queue.discard();
    expect([queue.failure(), queue.heldCount()]).toEqual(["", 0]);
    queue.push("y");
    await settle();
    expect(calls.map((c) => c.data)).toEqual(["x", "y"]);
  });

  it("sends nothing more after dispose", async () => {
    const { queue, calls, settle } = setup();
    queue.push("a");
    queue.push("b");
    queue.dispose();
    calls[0].ok();
    await settle();
    queue.push("c");
    expect(calls.map((c) => c.data)).toEqual(["a"]);
  });
});
