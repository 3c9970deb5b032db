import { describe, expect, it } from "vitest";
import { frontMatterTags, frontMatterTitle, joinMemo, memoTags, memoTitle, splitMemo, withTitle } from "./frontMatter";

describe("splitMemo", () => {
  it.each([
    ["plain text", "Hello\nworld\n", { head: "", body: "Hello\nworld", tail: "" }],
    ["front matter, body, tag line", '---\ntitle: "Plan"\ntags: [a, b]\n---\n\nBody\n\n#work #ideas\n', {
      head: '---\ntitle: "Plan"\ntags: [a, b]\n---', body: "Body", tail: "#work #ideas" }],
    ["byte-order mark before the block", "\uFEFF---\ntitle: x\n---\nBody", { head: "---\ntitle: x\n---", body: "Body", tail: "" }],
    ["CRLF line ends", "---\r\ntitle: x\r\n---\r\nBody\r\n\r\n#a\r\n", { head: "---\r\ntitle: x\r\n---", body: "Body", tail: "#a" }],
    ["a rule then Markdown is not front matter", "---\nJust a thought.\n\n---\nMore", { head: "", body: "---\nJust a thought.\n\n---\nMore", tail: "" }],
    ["a heading between rules is not front matter", "---\n# Title\n---\ntext", { head: "", body: "---\n# Title\n---\ntext", tail: "" }],
    ["a longer rule does not open a block", "----\ntitle: x\n---\nBody", { head: "", body: "----\ntitle: x\n---\nBody", tail: "" }],
    ["an unclosed block is body", "---\ntitle: x\nBody", { head: "", body: "---\ntitle: x\nBody", tail: "" }],
    ["list values under a key", "---\ntags:\n  - a\n- b\n---\nBody", { head: "---\ntags:\n  - a\n- b\n---", body: "Body", tail: "" }],
    ["a heading is not a tag line", "Intro\n\n# Heading", { head: "", body: "Intro\n\n# Heading", tail: "" }],
    ["a tag line needs a line break before it", "#only #tags", { head: "", body: "#only #tags", tail: "" }],
    ["a tag line with text after it is body", "Body\n#a text", { head: "", body: "Body\n#a text", tail: "" }],
  ])("%s", (_case, text, parts) => {
    expect(splitMemo(text)).toEqual(parts);
  });
});

describe("joinMemo", () => {
  it("joins the non-blank parts one empty line apart and ends with a line break", () => {
    expect(joinMemo({ head: "---\ntitle: x\n---  \n", body: "\n Body \n", tail: " #a " })).toBe("---\ntitle: x\n---\n\nBody\n\n#a\n");
    expect(joinMemo({ head: "", body: "Body", tail: "#a" })).toBe("Body\n\n#a\n");
    expect(joinMemo({ head: "", body: "  ", tail: "" })).toBe("");
  });

  it("gives back what it split", () => {
    const text = '---\ntitle: "A \\"quoted\\" title"\n---\n\nLine one\n\nLine two\n\n#work #仕事\n';
    expect(joinMemo(splitMemo(text))).toBe(text);
  });
});

describe("title in the front matter", () => {
  it.each([
    ["plain value", "---\ntitle: Plan\n---", "Plan"],
    ["JSON string with escapes", '---\ntitle: "He said \\"hi\\" \\\\ ok"\n---', 'He said "hi" \\ ok'],
    ["single quotes", "---\ntitle: 'It''s'\n---", "It's"],
    ["double quotes that are not JSON", '---\ntitle: "a\\q"\n---', "a\\q"],
    ["no title line", "---\ntags: [a]\n---", null],
    ["no block", "", null],
  ])("reads a %s", (_case, head, title) => {
    expect(frontMatterTitle(head)).toBe(title);
  });

  it.each([
    ["no block: a three-line block", "", "---\ntitle: \"Q3: plan\"\n---"],
    ["a title line is replaced", "---\nid: 1\ntitle: Old\ntags: [a]\n---", '---\nid: 1\ntitle: "Q3: plan"\ntags: [a]\n---'],
    ["a block without a title gets it first", "---\ntags: [a]\n---", '---\ntitle: "Q3: plan"\ntags: [a]\n---'],
  ])("writes: %s", (_case, head, expected) => {
    expect(withTitle(head, "Q3: plan")).toBe(expected);
  });

  it("reads back exactly what it wrote, however often it is rewritten", () => {
    const titles = ['Quote " and backslash \\', "日本語のタイトル", "'single'", '"wrapped"', "tab\there"];
    for (const title of titles) {
      let head = "";
      for (let round = 0; round < 3; round++) head = withTitle(head, frontMatterTitle(head) ?? title);
      expect(frontMatterTitle(head)).toBe(title);
      expect(splitMemo(joinMemo({ head, body: "Body", tail: "" })).head).toBe(head);
    }
  });

  it("falls back to the file name without .md", () => {
    expect(memoTitle("", "Plan Q3.md")).toBe("Plan Q3");
    expect(memoTitle('---\ntitle: ""\n---', "notes.MD")).toBe("notes");
    expect(memoTitle("---\ntitle: Real\n---", "notes.md")).toBe("Real");
  });
});

describe("tags", () => {
  it("reads the front-matter list in both forms", () => {
    expect(frontMatterTags("---\ntags: [ a , \"b c\", 'd' ]\n---")).toEqual(["a", "b c", "d"]);
    expect(frontMatterTags("---\ntags:\n  - x\n  - y\nother: 1\n---")).toEqual(["x", "y"]);
    expect(frontMatterTags("---\ntags: []\n---")).toEqual([]);
  });

  it("lists front-matter tags, then hashtags anywhere, each once", () => {
    const text = "---\ntags: [plan, work]\n---\n\n#idea in text, not a#tag, # heading\nmore #仕事 #カタカナー #work\n\n#idea #last-one";
    expect(memoTags(text)).toEqual(["plan", "work", "idea", "仕事", "カタカナー", "last-one"]);
  });
});
