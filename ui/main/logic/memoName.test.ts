import { describe, expect, it } from "vitest";
import { memoFileNameForText } from "./memoName";

describe("memo file name for a saved answer", () => {
  it.each([
    ["free name", "# Plan: A/B\nx", [], "Plan AB.md"],
    ["taken once", "# Plan: A/B", ["Plan AB.md"], "Plan AB 2.md"],
    ["taken twice", "# Plan: A/B", ["Plan AB.md", "Plan AB 2.md"], "Plan AB 3.md"],
    ["taken with other letter case", "Plan AB", ["plan ab.md"], "Plan AB 2.md"],
    ["nothing usable in the first line", "???\nbody", ["New memo.md"], "New memo 2.md"],
    ["long first line cut to 60 characters", "y".repeat(80), [], `${"y".repeat(60)}.md`],
  ])("%s", (_n, text, existing, expected) => {
    expect(memoFileNameForText(text, existing, "New memo")).toBe(expected);
  });

  it("gives nothing for a blank answer", () => {
    expect(memoFileNameForText("  \n ", [], "New memo")).toBeNull();
  });
});
