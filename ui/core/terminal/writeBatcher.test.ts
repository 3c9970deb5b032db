import { describe, expect, it } from "vitest";
import { createWriteBatcher } from "./writeBatcher";

/** Frames run when the test says; writes complete when the test says. */
function setup(sliceSize = 4, highWater = 8) {
  const frames: (() => void)[] = [];
  const writes: { data: string; done: () => void }[] = [];
  const batcher = createWriteBatcher(
    { write: (data, done) => writes.push({ data, done }) },
    {
      sliceSize,
      highWater,
      frames: { request: (run) => frames.push(run), cancel: () => frames.splice(0) },
    },
  );
  const runFrame = () => frames.shift()?.();
  return { batcher, frames, writes, runFrame };
}

describe("output written per animation frame", () => {
  it("joins the pieces of one frame and writes nothing before the frame", () => {
    const { batcher, frames, writes, runFrame } = setup(100, 1000);
    batcher.push("a");
    batcher.push("b");
    batcher.push("c");
    expect(writes).toEqual([]);
    expect(frames).toHaveLength(1); // one frame, however many pieces
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["abc"]);
  });

  it("hands over slices up to the high-water mark, then waits for the terminal to catch up", () => {
    const { batcher, frames, writes, runFrame } = setup(4, 8);
    batcher.push("0123456789abcdef");
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["0123", "4567"]);
    expect(batcher.pending()).toBe(8);
    expect(frames).toHaveLength(0); // nothing more until a slice is parsed
    writes[0].done();
    expect(frames).toHaveLength(1);
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["0123", "4567", "89ab"]);
    writes[1].done();
    writes[2].done();
    runFrame();
    expect(writes.map((w) => w.data).join("")).toBe("0123456789abcdef");
    expect(batcher.pending()).toBe(0);
  });

  it("tells each push's listener once the terminal has parsed it and everything before it", () => {
    const { batcher, writes, runFrame } = setup(4, 100);
    const taken: string[] = [];
    batcher.push("", () => taken.push("nothing pending")); // at once
    batcher.push("aaaaaa", () => taken.push("a"));
    batcher.push("bb", () => taken.push("b"));
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["aaaa", "aabb"]);
    writes[0].done();
    expect(taken).toEqual(["nothing pending"]);
    writes[1].done();
    expect(taken).toEqual(["nothing pending", "a", "b"]);
    batcher.push("", () => taken.push("after all")); // nothing waits: at once
    expect(taken.at(-1)).toBe("after all");
  });

  it("forgets the listeners of output a clear dropped", () => {
    const { batcher, writes, runFrame } = setup(4, 100);
    const taken: string[] = [];
    batcher.push("old!", () => taken.push("old"));
    runFrame();
    batcher.clear();
    batcher.push("new!", () => taken.push("new"));
    writes[0].done(); // the write from before the clear
    runFrame();
    writes[1].done();
    expect(taken).toEqual(["new"]);
  });

  it("never splits a surrogate pair between two writes", () => {
    const { batcher, writes, runFrame } = setup(4, 100);
    batcher.push("abc😀de");
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["abc", "😀de"]);
  });

  it("clear drops what was not handed over, and late completions do not unblock the new stream twice", () => {
    const { batcher, writes, runFrame, frames } = setup(4, 4);
    batcher.push("aaaabbbb");
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["aaaa"]);
    batcher.clear();
    batcher.push("XYZW1234");
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["aaaa", "XYZW"]);
    writes[0].done(); // a write from before the clear
    expect(frames).toHaveLength(0);
    writes[1].done();
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["aaaa", "XYZW", "1234"]);
  });

  it("writes nothing after dispose", () => {
    const { batcher, writes, runFrame } = setup();
    batcher.push("abc");
    batcher.dispose();
    runFrame();
    batcher.push("def");
    runFrame();
    expect(writes).toEqual([]);
  });
});
