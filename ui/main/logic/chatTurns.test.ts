import { describe, expect, it } from "vitest";
import type { ChatLine } from "../../core/stores/chatState";
import type { LiveStatus } from "../../core/live/liveChannel";
import {
  handoverAction,
  interruptionStands,
  keepInComposer,
  nextOffline,
  retryText,
  waitingSendDue,
  type WaitingSend,
} from "./chatTurns";

const user = (text: string): ChatLine => ({ role: "user", text });
const agent = (text: string): ChatLine => ({ role: "assistant", text });

describe("retrying an interrupted turn", () => {
  it.each([
    ["sends the question the turn was started with", { question: " why? ", partial: "Because" }, [user("older"), user("why?")], "why?"],
    ["a turn begun elsewhere: the last question shown", { question: "", partial: "" }, [user("first"), agent("a"), user("second")], "second"],
    ["nothing was asked: nothing to retry", { question: "", partial: "x" }, [agent("hello")], null],
    ["no interrupted turn", undefined, [user("q")], null],
  ])("%s", (_name, turn, lines, expected) => {
    expect(retryText(turn, lines)).toBe(expected);
  });
});

describe("an interrupted turn after the messages were loaded again", () => {
  const turn = { question: "why?", partial: "Because" };
  it.each([
    ["the question without an answer: still interrupted", [user("hi"), agent("hello"), user("why?")], true],
    ["the agent finished while the channel was away", [user("why?"), agent("Because of the rain.")], false],
    ["an answer to an earlier question does not count", [user("why?"), agent("old"), user("why?")], true],
    ["the question was never stored: still interrupted", [user("hi"), agent("hello")], true],
    ["a blank answer does not count", [user("why?"), agent("  ")], true],
  ])("%s", (_name, lines, stands) => {
    expect(interruptionStands(turn, lines)).toBe(stands);
  });

  it("with an unknown question the last question shown is the one", () => {
    const unknown = { question: "", partial: "" };
    expect(interruptionStands(unknown, [user("q"), agent("a")])).toBe(false);
    expect(interruptionStands(unknown, [user("q"), agent("a"), user("q2")])).toBe(true);
  });
});

describe("the offline line", () => {
  const run = (statuses: LiveStatus[]) => {
    let shown = false;
    return statuses.map((status) => (shown = nextOffline(shown, status)));
  };
  it("stays away during the first connection and while all is well", () => {
    expect(run(["connecting", "ok", "ok"])).toEqual([false, false, false]);
  });
  it("shows from the drop until the channel is open again, also while it retries", () => {
    expect(run(["ok", "down", "connecting", "down", "connecting", "ok"])).toEqual([false, true, true, true, true, false]);
  });
  it("shows when the gateway cannot be reached at start", () => {
    expect(run(["connecting", "down", "connecting"])).toEqual([false, true, true]);
  });
});

describe("a message waiting for the connection", () => {
  const base: WaitingSend = { waitingFor: "c1", shownKey: "c1", status: "ok", running: false, loading: false };
  it.each([
    ["goes out once the channel is open", {}, true],
    ["nothing waits", { waitingFor: null }, false],
    ["still disconnected", { status: "down" as const }, false],
    ["still connecting", { status: "connecting" as const }, false],
    ["another conversation is shown", { shownKey: "c2" }, false],
    ["the conversation's turn runs", { running: true }, false],
    ["the catch-up load is not over", { loading: true }, false],
  ])("%s", (_name, change, due) => {
    expect(waitingSendDue({ ...base, ...change })).toBe(due);
  });
});

describe("a palette text that cannot be sent now", () => {
  it.each([
    ["an empty composer takes it", "", "Summarise today", "Summarise today"],
    ["a draft is kept, the text follows", "my draft\n", "Summarise today", "my draft\n\nSummarise today"],
    ["the same text twice is kept once", "Summarise today", "Summarise today", "Summarise today"],
    ["a blank text changes nothing", "my draft", "   ", "my draft"],
  ])("%s", (_name, composer, text, expected) => {
    expect(keepInComposer(composer, text)).toBe(expected);
  });

  it.each([
    [true, false, "send"],
    [false, false, "waitForConnection"],
    [true, true, "keep"],
    [false, true, "keep"],
  ] as const)("socket open %s, running %s: %s", (socketOpen, running, action) => {
    expect(handoverAction({ socketOpen, running })).toBe(action);
  });
});
