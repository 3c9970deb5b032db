import { describe, expect, it } from "vitest";
import { conversationText, highlightLineIndex, lineKey, messagesToLines, roleLabelKey, turnIndicators } from "./chatLines";

describe("chat lines", () => {
  it("turns messages into lines, maps unknown roles to system and drops blank ones", () => {
    expect(
      messagesToLines([
        { id: "1", role: "user", content: "hi" },
        { id: "2", role: "assistant", content: "**yo**" },
        { id: "3", role: "tool", content: "ran" },
        { id: "4", role: "assistant", content: " \n " },
      ]),
    ).toEqual([
      { role: "user", text: "hi", id: "1" },
      { role: "assistant", text: "**yo**", id: "2" },
      { role: "system", text: "ran", id: "3" },
    ]);
  });

  it("shows a question asked again before any answer once (the later one); repeats with an answer between stay", () => {
    const lines = messagesToLines([
      { id: "1", role: "user", content: "tell me" },
      { id: "2", role: "user", content: "tell me " },
      { id: "3", role: "assistant", content: "told" },
      { id: "4", role: "user", content: "tell me" },
      { id: "5", role: "assistant", content: "told again" },
      { id: "6", role: "user", content: "other" },
    ]);
    expect(lines.map((l) => l.id)).toEqual(["2", "3", "4", "5", "6"]);
  });

  it("keys lines by id, or by position without one", () => {
    expect(lineKey({ role: "user", text: "a", id: "m1" }, 4)).toBe("m1");
    expect(lineKey({ role: "error", text: "a" }, 4)).toBe("idx-4");
  });

  it.each([
    ["user", "role.user"],
    ["assistant", "role.assistant"],
    ["error", "role.error"],
    ["system", "role.system"],
    ["tool", "role.system"],
  ])("labels %s with %s", (role, key) => {
    expect(roleLabelKey(role)).toBe(key);
  });

  it.each([
    ["  PLAN ", 1],
    ["missing", -1],
    ["   ", -1],
  ])("highlights %j at %i", (query, index) => {
    const lines = [
      { role: "user" as const, text: "hello" },
      { role: "assistant" as const, text: "The plan is set" },
      { role: "user" as const, text: "plan again" },
    ];
    expect(highlightLineIndex(lines, query)).toBe(index);
  });

  it("copies a conversation as labelled blocks", () => {
    const text = conversationText(
      [
        { role: "user", text: "q" },
        { role: "assistant", text: "a" },
      ],
      (r) => (r === "user" ? "You" : "Agent"),
    );
    expect(text).toBe("You: q\n\nAgent: a");
  });
});

describe("turn indicators", () => {
  it.each([
    ["sending", { activeRunning: true, progress: "Sending…", streamed: "", growStarting: false }, false, true],
    ["streaming replaces progress", { activeRunning: true, progress: "Thinking…", streamed: "Hel", growStarting: false }, true, false],
    ["cleared stream shows progress again", { activeRunning: true, progress: "", streamed: "", growStarting: false }, false, true],
    ["idle", { activeRunning: false, progress: "", streamed: "", growStarting: false }, false, false],
    ["stale stream of a finished turn", { activeRunning: false, progress: "", streamed: "x", growStarting: false }, false, false],
    ["introduction starting", { activeRunning: false, progress: "Thinking…", streamed: "", growStarting: true }, false, false],
  ])("%s", (_n, view, streamedLine, progress) => {
    expect(turnIndicators(view)).toEqual({ streamedLine, progress });
  });
});
