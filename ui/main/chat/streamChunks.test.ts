import { describe, expect, it } from "vitest";
import { createStreamSplitter } from "./streamChunks";

/** Feeds the text in pieces of `step` characters and returns the blocks after each piece. */
function feed(text: string, step: number): (readonly string[])[] {
  const splitter = createStreamSplitter();
  const out: (readonly string[])[] = [];
  for (let end = step; end < text.length + step; end += step) out.push(splitter.split(text.slice(0, end)));
  return out;
}

describe("splitting a streamed answer into blocks", () => {
  it.each([
    ["paragraphs", "One.\n\nTwo.\n\nThree.", ["One.\n\n", "Two.\n\n", "Three."]],
    ["a code fence keeps its blank lines", "Intro\n\n```ts\na\n\nb\n```\n\nAfter", ["Intro\n\n", "```ts\na\n\nb\n```\n\n", "After"]],
    ["a tilde fence is not closed by backquotes", "~~~\nx\n```\n\ny\n~~~\n\nz", ["~~~\nx\n```\n\ny\n~~~\n\n", "z"]],
    ["an indented line stays with the list above", "1. item\n\n   more\n\n2. next", ["1. item\n\n   more\n\n", "2. next"]],
  ])("%s", (_name, text, blocks) => {
    for (const step of [1, 3, text.length]) {
      const all = feed(text, step);
      expect(all[all.length - 1]).toEqual(blocks);
      // Put together, the blocks always give back the text seen so far (a blank tail aside).
      all.forEach((b, i) => {
        const seen = text.slice(0, (i + 1) * step);
        const joined = b.join("");
        expect(seen.startsWith(joined) && seen.slice(joined.length).trim() === "").toBe(true);
      });
    }
  });

  it("never changes a finished block while more text arrives", () => {
    const text = "A paragraph.\n\nSecond one that keeps growing for a while";
    const splitter = createStreamSplitter();
    const first = splitter.split(text.slice(0, 20));
    const later = splitter.split(text);
    expect(later[0]).toBe(first[0]);
    expect(later).toEqual(["A paragraph.\n\n", "Second one that keeps growing for a while"]);
  });

  it("starts over when the text is not a continuation (cleared stream)", () => {
    const splitter = createStreamSplitter();
    splitter.split("Old answer.\n\nMore old");
    expect(splitter.split("New")).toEqual(["New"]);
    expect(splitter.split("")).toEqual([]);
  });
});
