import { describe, expect, it } from "vitest";
import { highlightSegments } from "./highlight";

const render = (text: string, q: string) => highlightSegments(text, q).map((s) => (s.match ? `[${s.text}]` : s.text)).join("");

describe("search-hit highlighting", () => {
  it.each([
    ["Plan the plan", "plan", "[Plan] the [plan]"],
    ["Plan the plan", "  PLAN  ", "[Plan] the [plan]"],
    ["aaaa", "aa", "[aa][aa]"],
    ["cost (a+b)*2", "(a+b)*", "cost [(a+b)*]2"],
    ["<b>bold</b>", "b>", "<[b>]bold</[b>]"],
    ["東京で会議", "会議", "東京で[会議]"],
    ["no match", "zzz", "no match"],
    ["text", "   ", "text"],
  ])("%j with %j", (text, query, expected) => {
    expect(render(text, query)).toBe(expected);
  });

  it("keeps the original letters and covers the whole text", () => {
    const segments = highlightSegments("Hello HELLO", "hello");
    expect(segments).toEqual([
      { text: "Hello", match: true },
      { text: " ", match: false },
      { text: "HELLO", match: true },
    ]);
    expect(highlightSegments("", "x")).toEqual([]);
  });
});
