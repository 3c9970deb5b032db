import { describe, expect, it } from "vitest";
import { ARTIFACT_ESCAPE, artifactDocument, splitArtifacts } from "./artifacts";

describe("splitArtifacts", () => {
  it.each([
    ["no block: one segment, even when blank", "   ", [{ kind: "markdown", text: "   " }]],
    ["only a block: no empty Markdown around it", "```artifact\n<p>hi</p>\n```", [{ kind: "artifact", html: "<p>hi</p>\n" }]],
    [
      "text around and between blocks; the rest of the opening line ignored",
      "intro\n```artifact html title\n<b>1</b>\n```\n\n```artifact\n<i>2</i>```\nend",
      [
        { kind: "markdown", text: "intro\n" },
        { kind: "artifact", html: "<b>1</b>\n" },
        { kind: "artifact", html: "<i>2</i>" },
        { kind: "markdown", text: "\nend" },
      ],
    ],
    ["other fences stay Markdown", "```html\n<p>x</p>\n```", [{ kind: "markdown", text: "```html\n<p>x</p>\n```" }]],
    ["an unclosed block stays Markdown", "a\n```artifact\n<p>", [{ kind: "markdown", text: "a\n```artifact\n<p>" }]],
  ])("%s", (_name, text, segments) => {
    expect(splitArtifacts(text)).toEqual(segments);
  });
});

describe("artifactDocument", () => {
  it("wraps the HTML unchanged under a locked-down policy", () => {
    const doc = artifactDocument("<script>go()</script>");
    expect(doc.startsWith("<!DOCTYPE html>")).toBe(true);
    expect(doc).toContain(
      `content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'; font-src data:;"`,
    );
    expect(doc).toContain("<body><script>go()</script></body>");
    expect(doc).toContain("@media (prefers-color-scheme: dark)");
  });

  it("passes Escape pressed inside the frame on to the page, and no other key", () => {
    const head = artifactDocument("").match(/<script>(.*?)<\/script>/)?.[1] ?? "";
    const posted: unknown[] = [];
    const listeners: ((event: { key: string }) => void)[] = [];
    const run = new Function("addEventListener", "parent", head);
    run((type: string, listener: (event: { key: string }) => void) => type === "keydown" && listeners.push(listener), {
      postMessage: (data: unknown) => posted.push(data),
    });
    for (const key of ["a", "Enter", "Escape"]) listeners.forEach((listener) => listener({ key }));
    expect(posted).toEqual([ARTIFACT_ESCAPE]);
  });
});
