import { describe, expect, it, vi } from "vitest";
import {
  createTerminalFeed,
  exitLineText,
  snapshotTail,
  type TerminalFeedEvent,
  type TerminalSnapshot,
} from "./terminalFeed";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A feed on a screen that records what it shows; snapshots are answered by the test. */
function setup() {
  let shown = "";
  const writes: string[] = [];
  const ends: number[] = [];
  const answers: ReturnType<typeof deferred<TerminalSnapshot>>[] = [];
  const onExit = vi.fn();
  const feed = createTerminalFeed({
    jobId: "j1",
    screen: {
      write: (data, end) => {
        if (data !== "") writes.push(data);
        if (end !== undefined) ends.push(end);
        shown += data;
      },
      reset: () => {
        shown = "";
      },
    },
    fetchSnapshot: () => {
      const answer = deferred<TerminalSnapshot>();
      answers.push(answer);
      return answer.promise;
    },
    exitLine: (code) => exitLineText("session ended", code),
    onExit,
  });
  const data = (chunk: string, offset?: number, jobId = "j1"): TerminalFeedEvent => ({ kind: "data", jobId, data: chunk, offset });
  return { feed, shown: () => shown, writes, ends, answers, onExit, data };
}

describe("snapshot first, then live output", () => {
  it("holds live chunks until the snapshot is written and drops what the snapshot already has", async () => {
    const { feed, shown, answers, data } = setup();
    const started = feed.start();
    // Output goes out while the snapshot is on its way: bytes 0..5 are in both.
    feed.receive(data("hello", 0));
    feed.receive(data(" world", 5));
    feed.receive(data("!", 11));
    feed.receive(data("other job", 0, "j2"));
    expect(shown()).toBe("");
    answers[0].resolve({ buffer: "hello wo", end: 8 });
    await started;
    expect(shown()).toBe("hello world!");
    feed.receive(data("\r\n$ ", 12));
    expect(shown()).toBe("hello world!\r\n$ ");
  });

  it("a failed snapshot still leaves a working live terminal, in arrival order", async () => {
    const { feed, shown, answers, data } = setup();
    const started = feed.start();
    feed.receive(data("one ", 100));
    answers[0].reject(new Error("HTTP 500"));
    await started;
    feed.receive(data("two", 104));
    expect(shown()).toBe("one two");
  });

  it("a gateway that does not number its output loses nothing (nothing is dropped)", async () => {
    const { feed, shown, answers, data } = setup();
    const started = feed.start();
    feed.receive(data("abc"));
    answers[0].resolve({ buffer: "xyz", end: null });
    await started;
    expect(shown()).toBe("xyzabc");
  });
});

describe("after the live channel comes back", () => {
  it("replaces the screen with a fresh snapshot and skips chunks it holds", async () => {
    const { feed, shown, answers, data } = setup();
    const started = feed.start();
    answers[0].resolve({ buffer: "ab", end: 2 });
    await started;
    feed.receive(data("c", 2));
    // The channel was down while "def" went out; then it reconnects.
    const resynced = feed.resync();
    feed.receive(data("fg", 5)); // already in the new snapshot
    feed.receive(data("hi", 7));
    answers[1].resolve({ buffer: "abcdefg", end: 7 });
    await resynced;
    expect(shown()).toBe("abcdefghi");
  });

  it("an answer overtaken by a newer snapshot request is ignored", async () => {
    const { feed, shown, answers } = setup();
    const first = feed.resync();
    const second = feed.resync();
    answers[1].resolve({ buffer: "new", end: 3 });
    await second;
    answers[0].resolve({ buffer: "old", end: 3 });
    await first;
    expect(shown()).toBe("new");
  });

  it("a failed fresh snapshot keeps what is shown", async () => {
    const { feed, shown, answers, data } = setup();
    const started = feed.start();
    answers[0].resolve({ buffer: "kept", end: 4 });
    await started;
    const resynced = feed.resync();
    feed.receive(data("+", 4));
    answers[1].reject(new Error("offline"));
    await resynced;
    expect(shown()).toBe("kept+");
  });
});

describe("output the gateway skipped (this page fell behind)", () => {
  it("a chunk past what the screen has brings a fresh snapshot; every point reached is told", async () => {
    const { feed, shown, ends, answers, data } = setup();
    const started = feed.start();
    answers[0].resolve({ buffer: "ab", end: 2 });
    await started;
    feed.receive(data("c", 2));
    feed.receive(data("", 10)); // the gap
    feed.receive(data("k", 10)); // waits for the snapshot
    expect(answers).toHaveLength(2);
    answers[1].resolve({ buffer: "abcdefghij", end: 10 });
    await Promise.resolve();
    await Promise.resolve();
    expect(shown()).toBe("abcdefghijk");
    expect(ends).toEqual([2, 3, 10, 11]);
  });

  it("an end past what the screen has brings the snapshot, then the exit line, reported once", async () => {
    const { feed, shown, answers, onExit } = setup();
    const started = feed.start();
    answers[0].resolve({ buffer: "ab", end: 2 });
    await started;
    feed.receive({ kind: "exit", jobId: "j1", exitCode: 0, end: 5 });
    expect(shown()).toBe("ab");
    answers[1].resolve({ buffer: "abcde", end: 5 });
    await Promise.resolve();
    await Promise.resolve();
    expect(shown()).toBe(`abcde\r\n\u001b[2m[session ended (exit 0)]\u001b[0m\r\n`);
    expect(onExit).toHaveBeenCalledTimes(1);
  });
});

describe("the end of the session", () => {
  it.each([
    [0, "[session ended (exit 0)]"],
    [3, "[session ended (exit 3)]"],
    [null, "[session ended (exit ?)]"],
  ])("exit code %s writes a dimmed %s on its own line and reports once", async (code, text) => {
    const { feed, shown, answers, onExit } = setup();
    const started = feed.start();
    answers[0].resolve({ buffer: "done", end: 4 });
    await started;
    feed.receive({ kind: "exit", jobId: "j1", exitCode: code });
    expect(shown()).toBe(`done\r\n\u001b[2m${text}\u001b[0m\r\n`);
    expect(onExit).toHaveBeenCalledTimes(1);
    expect(onExit).toHaveBeenCalledWith(code);
    // after a reconnect the line is shown again under the fresh snapshot, not reported again
    const resynced = feed.resync();
    answers[1].resolve({ buffer: "done", end: 4 });
    await resynced;
    expect(shown()).toBe(`done\r\n\u001b[2m${text}\u001b[0m\r\n`);
    expect(onExit).toHaveBeenCalledTimes(1);
  });

  it("after dispose nothing more is written", async () => {
    const { feed, writes, answers, data } = setup();
    const started = feed.start();
    feed.dispose();
    answers[0].resolve({ buffer: "late", end: 4 });
    await started;
    feed.receive(data("x", 4));
    expect(writes).toEqual([]);
  });
});

describe("a long snapshot's head is dropped", () => {
  it.each([
    { name: "the last lines, cut after a line feed", buffer: "a\r\nb\r\nc\r\n", lines: 2, tail: "b\r\nc\r\n" },
    { name: "a short snapshot whole", buffer: "a\nb\n", lines: 2, tail: "a\nb\n" },
    { name: "an unended last line counts as one more", buffer: "a\nb\nc", lines: 2, tail: "a\nb\nc" },
    { name: "no line feed: whole", buffer: "x".repeat(50), lines: 1, tail: "x".repeat(50) },
    { name: "whole when the head enters the alternate screen", buffer: "\u001b[?1049hmenu\na\nb\n", lines: 1, tail: "\u001b[?1049hmenu\na\nb\n" },
    { name: "cut when the switch is in the tail", buffer: "a\nb\n\u001b[?1049lc\n", lines: 2, tail: "b\n\u001b[?1049lc\n" },
  ])("keeps $name", ({ buffer, lines, tail }) => {
    expect(snapshotTail(buffer, lines)).toBe(tail);
  });
});
