import { describe, expect, it } from "vitest";
import { indexSections, shownSection } from "./sections";

describe("the settings index", () => {
  const available = new Set(["shortcuts", "appearance", "unknown"]);

  it("lists only the sections that have a view, in display order", () => {
    expect(indexSections(available)).toEqual(["appearance", "shortcuts"]);
  });

  it.each([
    ["a shown section", "shortcuts", "shortcuts"],
    ["a section not shown yet falls back to the first", "memory", "appearance"],
    ["an unknown key falls back too", "nope", "appearance"],
  ])("%s", (_name, requested, shown) => {
    expect(shownSection(requested, available)).toBe(shown);
  });

  it("nothing to show gives null", () => {
    expect(shownSection("memory", new Set())).toBeNull();
  });
});
