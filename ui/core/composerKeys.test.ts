import { describe, expect, it } from "vitest";
import { composerKeyAction, renameKeyAction } from "./composerKeys";

describe("composer Enter rule", () => {
  it.each([
    ["Enter sends", { key: "Enter" }, false, "send"],
    ["Shift+Enter breaks the line", { key: "Enter", shiftKey: true }, false, "newline"],
    ["Enter while composing", { key: "Enter", isComposing: true }, false, "newline"],
    ["Enter with key code 229", { key: "Enter", keyCode: 229 }, false, "newline"],
    ["Enter in the touch layout", { key: "Enter" }, true, "newline"],
    ["other keys", { key: "a" }, false, null],
  ])("%s", (_n, event, touch, expected) => {
    expect(composerKeyAction(event, touch)).toBe(expected);
  });
});

describe("rename field keys", () => {
  it.each([
    [{ key: "Enter" }, "commit"],
    [{ key: "Escape" }, "cancel"],
    [{ key: "Enter", isComposing: true }, null],
    [{ key: "Escape", keyCode: 229 }, null],
    [{ key: "x" }, null],
  ])("%j", (event, expected) => {
    expect(renameKeyAction(event)).toBe(expected);
  });
});
