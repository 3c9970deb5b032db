import { describe, expect, it } from "vitest";
import { menuKeyTarget } from "./menuKeys";

describe("menu keys", () => {
  it.each([
    ["ArrowDown", 0, 3, 1],
    ["ArrowDown", 2, 3, 0],
    ["ArrowDown", -1, 3, 0],
    ["ArrowUp", 0, 3, 2],
    ["ArrowUp", -1, 3, 2],
    ["ArrowUp", 2, 3, 1],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["ArrowDown", 0, 1, 0],
    ["ArrowDown", -1, 0, null],
    ["Enter", 1, 3, null],
    ["Tab", 1, 3, null],
  ])("%s from %i of %i → %j", (key, current, count, target) => {
    expect(menuKeyTarget(key, current, count)).toBe(target);
  });
});
