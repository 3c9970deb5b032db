import { describe, expect, it } from "vitest";
import { renderMessageHtml } from "../../core/render/renderMessageHtml";
import { LIST_BLOCK_LIMIT, createStreamSplitter, rendersAlikeInBlocks } from "./streamChunks";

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
    ["a list whose items are apart stays one block", "1. item\n\n   more\n\n2. next\n\nAfter", ["1. item\n\n   more\n\n2. next\n\n", "After"]],
    ["another bullet starts another list", "- a\n\n* b\n\n* c", ["- a\n\n", "* b\n\n* c"]],
    ["another number delimiter too", "1. a\n\n2) b", ["1. a\n\n", "2) b"]],
    ["a paragraph between ends the list", "- a\n\nText\n\n- b", ["- a\n\n", "Text\n\n", "- b"]],
    ["a list after a paragraph is a block of its own", "Text\n\n- a\n- b", ["Text\n\n", "- a\n- b"]],
    ["a thematic break is no list item", "- a\n\n---\n\nx", ["- a\n\n", "---\n\n", "x"]],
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

describe("list items still arriving", () => {
  it.each([
    ["a lone bullet waits for what follows", "- a\n\n-", ["- a\n\n-"]],
    ["a bare number waits too", "1. a\n\n12", ["1. a\n\n12"]],
    ["a number that turns out to be text ends the list", "1. a\n\n12 apples", ["1. a\n\n", "12 apples"]],
    ["a bullet and its blank continue the list", "- a\n\n- b", ["- a\n\n- b"]],
  ])("%s", (_name, text, blocks) => {
    expect(createStreamSplitter().split(text)).toEqual(blocks);
  });

  it("a list that started on a line still arriving when its block began keeps its later items", () => {
    const splitter = createStreamSplitter();
    splitter.split("Intro\n\n1");
    expect(splitter.split("Intro\n\n1. a\n\n2. b")).toEqual(["Intro\n\n", "1. a\n\n2. b"]);
  });

  it("cuts a list past the size limit and says its blocks no longer render like the whole", () => {
    const item = (i: number) => `- item ${i} ${"x".repeat(200)}\n\n`;
    const items = Array.from({ length: Math.ceil(LIST_BLOCK_LIMIT / 200) + 5 }, (_, i) => item(i));
    const splitter = createStreamSplitter();
    expect(splitter.exact()).toBe(true);
    const blocks = splitter.split(items.join(""));
    expect(blocks.length).toBeGreaterThan(1);
    expect(blocks.join("")).toBe(items.join(""));
    expect(splitter.exact()).toBe(false);
    splitter.split("new");
    expect(splitter.exact()).toBe(true);
  });
});

describe("blocks render like the whole text", () => {
  /** Element structure and text, without the white space between blocks. */
  const normal = (html: string) => html.replace(/>\s+</g, "><").trim();

  it.each([
    ["paragraphs, headings and a rule", "# Title\n\nOne line\nsecond line\n\n## Part\n\n---\n\nEnd."],
    ["loose lists of both kinds, nested", "1. one\n\n   detail\n\n2. two\n   - a\n\n   - b\n\n3. three\n\n- x\n\n- y"],
    ["code fences with blank lines", "Intro\n\n```py\na = 1\n\n\nb = 2\n```\n\n~~~\n```\n\n~~~\n\nOut"],
    ["quotes, tables and links", "> quoted\n\n> again\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nSee [x](https://example.com) and `/Users/me/a.ts`."],
    ["an HTML block ending at a blank line", "<div>\nraw\n</div>\n\nafter"],
    ["an artifact among paragraphs", "Before\n\n```artifact\n<p>hi</p>\n\n<p>there</p>\n```\n\nAfter"],
  ])("%s", (_name, text) => {
    const splitter = createStreamSplitter();
    let blocks: readonly string[] = [];
    for (let end = 1; end <= text.length; end++) blocks = splitter.split(text.slice(0, end));
    expect(blocks.length).toBeGreaterThan(1);
    expect(splitter.exact() && rendersAlikeInBlocks(text)).toBe(true);
    expect(normal(blocks.map((b) => renderMessageHtml(b)).join(""))).toBe(normal(renderMessageHtml(text)));
  });

  it.each([
    ["a reference definition", "See [the docs][d].\n\n[d]: https://example.com"],
    ["a comment spanning a blank line", "<!-- a\n\nb -->\n\ntext"],
    ["a pre element spanning a blank line", "x\n\n<pre>\na\n\nb\n</pre>"],
  ])("not when the text holds %s", (_name, text) => {
    expect(rendersAlikeInBlocks(text)).toBe(false);
  });
});
