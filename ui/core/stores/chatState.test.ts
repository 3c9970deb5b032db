import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import { createChatState, interruptRunningTurns, type InterruptedTurn } from "./chatState";

const turns = (m: ReadonlyMap<string, InterruptedTurn>) => Object.fromEntries(m);

describe("turns interrupted by a closed channel", () => {
  it.each([
    {
      name: "the shown turn keeps its question and what had streamed in",
      running: ["c1"],
      texts: { c1: "why?" },
      expected: { c1: { question: "why?", partial: "Because" } },
    },
    {
      name: "a background turn keeps its question; its streamed text was never shown here",
      running: ["c2"],
      texts: { c2: "later" },
      expected: { c2: { question: "later", partial: "" } },
    },
    {
      name: "a turn begun elsewhere has no known question",
      running: ["c1"],
      texts: {},
      expected: { c1: { question: "", partial: "Because" } },
    },
    {
      name: "an earlier interruption of another conversation stays",
      running: [],
      texts: {},
      before: { c9: { question: "old", partial: "x" } },
      expected: { c9: { question: "old", partial: "x" } },
    },
  ])("$name", ({ running, texts, before, expected }) => {
    const next = interruptRunningTurns({
      activeId: "c1",
      running: new Set(running),
      streamed: "Because",
      turnTexts: new Map(Object.entries(texts)),
      interrupted: new Map(Object.entries(before ?? {})),
    });
    expect(turns(next)).toEqual(expected);
  });

  it("ends every turn, keeps the partial answer apart and frees the turn view", () => {
    const chat = createRoot(() => createChatState("c1"));
    chat.noteTurnText("c1", "why?");
    chat.addRunning("c1");
    chat.addRunning("c2");
    chat.setProgressLine("Thinking…");
    chat.appendStreamed("Because");
    chat.interruptTurns();
    expect(chat.running().size).toBe(0);
    expect(chat.progressLine()).toBe("");
    expect(chat.streamedText()).toBe("");
    expect(turns(chat.interrupted())).toEqual({
      c1: { question: "why?", partial: "Because" },
      c2: { question: "", partial: "" },
    });
    chat.clearInterrupted("c2");
    expect([...chat.interrupted().keys()]).toEqual(["c1"]);
  });

  it("forgets the question of a turn that ended normally", () => {
    const chat = createRoot(() => createChatState("c1"));
    chat.noteTurnText("c1", "first");
    chat.addRunning("c1");
    chat.removeRunning("c1");
    chat.addRunning("c1"); // a turn begun elsewhere
    chat.interruptTurns();
    expect(chat.interrupted().get("c1")?.question).toBe("");
  });
});
