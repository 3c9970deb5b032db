import { describe, expect, it } from "vitest";
import { placeTooltip } from "./tooltipPlace";

describe("placeTooltip", () => {
  const view = { width: 980, height: 640 };
  const tip = { width: 200, height: 30 };
  it.each([
    ["centred below an element in the middle", { left: 400, top: 100, width: 80, height: 20 }, { left: 340, top: 126 }],
    ["pushed in from the right edge", { left: 950, top: 100, width: 24, height: 20 }, { left: 774, top: 126 }],
    ["pushed in from the left edge", { left: 0, top: 100, width: 24, height: 20 }, { left: 6, top: 126 }],
    ["above an element at the bottom", { left: 400, top: 610, width: 80, height: 24 }, { left: 340, top: 574 }],
    ["inside the window for an element taller than the window", { left: 400, top: -50, width: 80, height: 800 }, { left: 340, top: 604 }],
  ])("%s", (_name, anchor, expected) => {
    expect(placeTooltip(anchor, tip, view)).toEqual(expected);
  });

  it("keeps a tooltip wider than the window at the left edge", () => {
    expect(placeTooltip({ left: 10, top: 10, width: 10, height: 10 }, { width: 2000, height: 30 }, view).left).toBe(6);
  });
});
