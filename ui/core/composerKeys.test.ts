import { describe, expect, it } from "vitest";
import { composerKeyAction, isSaveKey, renameKeyAction } from "./composerKeys";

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

describe("save key", () => {
  it.each([
    [{ key: "s", ctrlKey: true }, true],
    [{ key: "s", metaKey: true }, true],
    [{ key: "S", ctrlKey: true }, true],
    [{ key: "s" }, false],
    [{ key: "S", ctrlKey: true, shiftKey: true }, false],
    [{ key: "s", ctrlKey: true, altKey: true }, false],
    [{ key: "s", ctrlKey: true, isComposing: true }, false],
    [{ key: "d", ctrlKey: true }, false],
  ])("%j", (event, expected) => {
    expect(isSaveKey(event)).toBe(expected);
  });
});
