import { describe, expect, it } from "vitest";
import { hasSummary, keyboardMove, moveItem, normaliseTab, runLabel, shorten } from "./rules";

describe("moveItem", () => {
  it.each([
    ["third onto first", 2, 0, ["c", "a", "b", "d"]],
    ["first onto last", 0, 3, ["b", "c", "d", "a"]],
    ["one down", 1, 2, ["a", "c", "b", "d"]],
  ])("%s shifts the others", (_name, from, to, expected) => {
    expect(moveItem(["a", "b", "c", "d"], from, to)).toEqual(expected);
  });

  it.each([
    ["onto itself", 1, 1],
    ["from outside", 4, 0],
    ["to outside", 0, -1],
  ])("changes nothing %s", (_name, from, to) => {
    expect(moveItem(["a", "b", "c", "d"], from, to)).toBeNull();
  });
});

describe("keyboardMove", () => {
  it.each([
    ["ArrowUp", true, 2, 1],
    ["ArrowDown", true, 2, 3],
    ["ArrowUp", true, 0, null],
    ["ArrowDown", true, 3, null],
    ["ArrowUp", false, 2, null],
    ["Enter", true, 2, null],
  ])("%s (alt %s) on row %i of 4 goes to %o", (key, alt, index, expected) => {
    expect(keyboardMove(key, alt, index, 4)).toBe(expected);
  });
});

describe("project view", () => {
  it.each([
    [null, false],
    [{ overview: "  ", recent_flow: [] }, false],
    [{ overview: "", recent_flow: [], recent_conversations: ["talked"] }, true],
    [{ overview: "", recent_flow: ["fixed CI"] }, true],
    [{ overview: "A tool", recent_flow: [] }, true],
  ])("summary %o present: %s", (summary, expected) => {
    expect(hasSummary({ summary })).toBe(expected);
  });

  it("takes any unknown tab as the overview", () => {
    expect([normaliseTab("memory"), normaliseTab("decisions"), normaliseTab(undefined)]).toEqual(["memory", "overview", "overview"]);
  });
});

describe("runLabel", () => {
  const tasks = [{ id: "t1", title: "  Speed up the build " }];
  const job = (over: Partial<{ task_id: string; prompt: string; command: string }>) => ({
    task_id: "",
    prompt: "",
    command: "claude -p 'x'\nsecond",
    ...over,
  });

  it.each([
    ["unknown task, empty prompt", job({ task_id: "gone" }), { title: "", detail: "claude -p 'x'" }],
    ["task title, different prompt", job({ task_id: "t1", prompt: "\n  Fix it \nmore" }), { title: "Speed up the build", detail: "Fix it" }],
    ["prompt repeating the task title", job({ task_id: "t1", prompt: "Speed up the build" }), { title: "Speed up the build", detail: "claude -p 'x'" }],
    ["no task: the prompt names the run", job({ prompt: "Write docs" }), { title: "Write docs", detail: "Write docs" }],
  ])("%s", (_name, j, expected) => {
    expect(runLabel(j, tasks)).toEqual(expected);
  });

  it("cuts long first lines at their limits", () => {
    const long = "x".repeat(200);
    const label = runLabel(job({ prompt: long }), []);
    expect(label.title).toBe(`${"x".repeat(140)}…`);
    expect(label.detail).toBe(`${"x".repeat(180)}…`);
    expect(shorten("日本語のテキスト", 3)).toBe("日本語…");
    expect(shorten("short", 5)).toBe("short");
  });
});
