import { describe, expect, it } from "vitest";
import { memoNameFromText, stripMetadata } from "./text";

describe("stripMetadata", () => {
  it.each([
    ["key lines at the top and a tag line at the end", "title: Plan\nTags: a, b\n\n# Body\ntext\n\n#work #q3\n", "# Body\ntext"],
    ["front matter", "\uFEFF---\ntitle: x\nfoo: bar\n---\n\nBody", "Body"],
    ["front matter wins over key lines after it", "---\na: 1\n---\ntitle: kept\nBody", "title: kept\nBody"],
    ["Japanese tags", "本文\n#メモ #日記", "本文"],
    ["a heading is not a tag line", "Body\n# Heading", "Body\n# Heading"],
    ["a tag inside a sentence stays", "Body\nfixes issue #12", "Body\nfixes issue #12"],
    ["key lines must start the text", "Body\ntitle: x", "Body\ntitle: x"],
    ["unknown keys stay", "author: me\nBody", "author: me\nBody"],
  ])("%s", (_name, input, output) => {
    expect(stripMetadata(input)).toBe(output);
  });
});

describe("memoNameFromText", () => {
  it.each([
    ["## Plan: Q3 / Q4?", "Plan Q3 Q4"],
    ["\n  \n  first line  \nsecond", "first line"],
    ["...hidden..name", "hidden.name"],
    ['a\\b*c"d<e>f|g', "abcdefg"],
    ["a \t  b", "a b"],
    ["x".repeat(100), "x".repeat(60)],
    ["#", ""],
    ["", ""],
  ])("%j → %j", (input, output) => {
    expect(memoNameFromText(input)).toBe(output);
  });

  it("cuts by characters, not UTF-16 units", () => {
    expect(memoNameFromText("😀".repeat(70))).toBe("😀".repeat(60));
  });
});
