import { describe, expect, it } from "vitest";
import { markdownToPlainText } from "./plainText";

describe("Markdown to plain text", () => {
  it.each([
    ["emphasis", "a **bold** and *slanted* and __strong__ and _soft_ word", "a bold and slanted and strong and soft word"],
    ["strike", "~~old~~ new", "old new"],
    ["code span keeps its text", "run `korvel service status` now", "run korvel service status now"],
    ["double-tick code span", "``a ` b`` end", "a ` b end"],
    ["link keeps its text", "see [the docs](https://example.com/a_(b)) here", "see the docs) here"],
    ["link with a title", 'see [docs](https://example.com "Docs") here', "see docs here"],
    ["reference link", "see [docs][1] here", "see docs here"],
    ["image keeps its alt text", "![a chart](chart.png) below", "a chart below"],
    ["autolink", "mail <https://example.com/x>", "mail https://example.com/x"],
    ["heading", "## Steps\nfirst", "Steps first"],
    ["closing hashes", "# Title ##", "Title"],
    ["quote", "> quoted\n> > deeper", "quoted deeper"],
    ["lists and task boxes", "- one\n* two\n1. three\n- [x] done", "one two three done"],
    ["fences and rules drop", "```ts\nconst a = 1;\n```\n---\nafter", "const a = 1; after"],
    ["table", "| a | b |\n|---|:-:|\n| 1 | 2 |", "a b 1 2"],
    ["escapes", "2 \\* 3 and \\_x\\_", "2 * 3 and _x_"],
    ["collapsed line breaks", "…the plan: ## Steps - first **bold", "…the plan: Steps - first bold"],
    ["code keeps its syntax, in order", "\\* then `__init__` and `a*b*c`", "* then __init__ and a*b*c"],
    ["cut-off code span", "ends in `unfinished", "ends in unfinished"],
    ["snake_case and products stay", "conversation_id and 2*3*4 and C# code", "conversation_id and 2*3*4 and C# code"],
    ["Japanese", "**会議**は`明日`です", "会議は明日です"],
    ["white space", "  a\n\n\tb  ", "a b"],
    ["empty", "", ""],
  ])("%s", (_what, markdown, plain) => {
    expect(markdownToPlainText(markdown)).toBe(plain);
  });
});
