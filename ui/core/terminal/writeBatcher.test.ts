import { describe, expect, it } from "vitest";
import { createWriteBatcher, createWriteScheduler, type WriteSchedulerOptions } from "./writeBatcher";

/** Frames run when the test says; writes complete when the test says; each frame hands out `budget` characters. */
function setup(budget: number | null = 1000, sliceSize = 4, more: WriteSchedulerOptions = {}) {
  const frames: (() => void)[] = [];
  let clock = 0;
  const scheduler = createWriteScheduler({
    ...(budget === null ? {} : { minChars: budget, maxChars: budget }),
    frames: { request: (run) => frames.push(run), cancel: () => frames.splice(0) },
    ...more,
  });
  const writes: { data: string; done: () => void; term: string }[] = [];
  const terminal = (term = "a", shown: () => boolean = () => true) =>
    createWriteBatcher(
      { write: (data, done) => writes.push({ data, done, term }) },
      { sliceSize, scheduler, shown, now: () => clock },
    );
  const batcher = terminal();
  const runFrame = () => frames.shift()?.();
  const finish = (term?: string) => {
    for (const w of writes.splice(0)) if (!term || w.term === term) w.done();
  };
  return { batcher, terminal, frames, writes, runFrame, finish, scheduler, tick: (ms: number) => (clock += ms) };
}

describe("output written per animation frame", () => {
  it("joins the pieces of one frame and writes nothing before the frame", () => {
    const { batcher, frames, writes, runFrame } = setup(1000, 100);
    batcher.push("a");
    batcher.push("b");
    batcher.push("c");
    expect(writes).toEqual([]);
    expect(frames).toHaveLength(1); // one frame, however many pieces
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["abc"]);
  });

  it("hands over the frame's budget in slices, and the next share once at most one slice is unparsed", () => {
    const { batcher, frames, writes, runFrame } = setup(8, 4);
    batcher.push("0123456789abcdef");
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["0123", "4567"]);
    expect(batcher.pending()).toBe(8);
    expect(frames).toHaveLength(0); // two slices are being parsed
    writes[0].done();
    expect(frames).toHaveLength(1); // the next share goes while the last slice is parsed
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["0123", "4567", "89ab", "cdef"]);
    expect(batcher.pending()).toBe(0);
  });

  it("tells each push's listener once the terminal has parsed it and everything before it", () => {
    const { batcher, writes, runFrame } = setup(100, 4);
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
    const { batcher, writes, runFrame } = setup(100, 4);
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
    const { batcher, writes, runFrame } = setup(100, 4);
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

  it("writes nothing to a hidden terminal until it is shown again", () => {
    let shown = false;
    const { terminal, writes, runFrame, frames } = setup(100, 100);
    const hidden = terminal("h", () => shown);
    hidden.push("later");
    runFrame();
    expect(writes).toEqual([]);
    expect(frames).toHaveLength(0);
    shown = true;
    hidden.resume();
    runFrame();
    expect(writes.map((w) => w.data)).toEqual(["later"]);
  });
});

describe("one scheduler for every terminal of the page", () => {
  it.each([
    {
      name: "at most two terminals per frame, in turn",
      data: { a: 18, b: 18, c: 18 },
      frames: [["a6", "b6"], ["c6", "a6"], ["b6", "c6"], ["a6", "b6"], ["c6"], []],
    },
    {
      name: "a share one terminal cannot use goes to the next",
      data: { a: 2, b: 30 },
      frames: [["a2", "b10"], ["b12"], ["b8"], []],
    },
  ])("shares a frame's budget: $name", ({ data, frames }) => {
    const { batcher, terminal, writes, runFrame, finish } = setup(12, 100);
    const all = Object.keys(data).map((name, i) => (i === 0 ? batcher : terminal(name)));
    Object.values(data).forEach((length, i) => all[i].push("x".repeat(length)));
    const seen = frames.map(() => {
      runFrame();
      const written = writes.map((w) => `${w.term}${w.data.length}`);
      finish();
      return written;
    });
    expect(seen).toEqual(frames);
  });

  it("measures the parse speed from the gap between two slices parsed one after the other", () => {
    const { batcher, writes, runFrame, scheduler, tick } = setup(null, 250, { minChars: 1, budgetMs: 10, initialRate: 100 });
    expect(scheduler.budget()).toBe(1000);
    batcher.push("x".repeat(3000));
    runFrame();
    expect(writes).toHaveLength(4);
    writes[0].done(); // the first slice's start is not seen: no measure
    expect(scheduler.budget()).toBe(1000);
    tick(1);
    writes[1].done(); // 250 characters in 1 ms
    expect(scheduler.budget()).toBe(2500);
  });

  it("sizes the budget from the usual parse speed, not from gaps that held other work", () => {
    const { scheduler } = setup(null, 250, { minChars: 1, budgetMs: 10, initialRate: 100 });
    for (const [chars, ms] of [[1000, 1], [1000, 1], [1000, 1], [1000, 100]]) scheduler.measured(chars, ms);
    expect(scheduler.budget()).toBe(10_000); // one slow gap in four does not count
    scheduler.measured(1000, 500); // past any slice's parse time: not a measure
    expect(scheduler.budget()).toBe(10_000);
    for (let i = 0; i < 16; i++) scheduler.measured(1000, 10); // slower for good
    expect(scheduler.budget()).toBe(1000);
  });
});
