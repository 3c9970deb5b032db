import { describe, expect, it } from "vitest";
import { linkClickAction, paletteHandover, parseProductLink, toOpenTarget } from "./deepLinks";

describe("product links", () => {
  it.each([
    ["korvel://thread/desktop-abc.1:x_y", { kind: "thread", id: "desktop-abc.1:x_y" }],
    ["korvel://agent-task/t42", { kind: "agentTask", id: "t42" }],
    [`korvel://thread/${"a".repeat(80)}`, { kind: "thread", id: "a".repeat(80) }],
    [`korvel://thread/${"a".repeat(81)}`, null],
    ["korvel://thread/", null],
    ["korvel://thread/a b", null],
    ["korvel://thread/a/../b", null],
    ["korvel://memo/x", null],
    ["https://example.com/thread/x", null],
  ])("%s", (href, expected) => {
    expect(parseProductLink(href)).toEqual(expected);
  });

  it.each([
    [{ kind: "file", path: "/tmp/a.md" }, { kind: "file", path: "/tmp/a.md" }],
    [{ kind: "thread", id: "c1", extra: 1 }, { kind: "thread", id: "c1" }],
    [{ kind: "thread", id: " " }, null],
    [{ kind: "file", id: "x" }, null],
    ["thread", null],
    [null, null],
  ])("open target %j", (value, expected) => {
    expect(toOpenTarget(value)).toEqual(expected);
  });
});

describe("link clicks in rendered content", () => {
  it.each([
    ["task wins over thread", { agentTask: "t1", thread: "c1" }, true, { kind: "open", target: { kind: "agentTask", id: "t1" } }],
    ["thread", { thread: "c1", href: "https://x" }, false, { kind: "open", target: { kind: "thread", id: "c1" } }],
    ["file", { file: "/a/b.txt" }, true, { kind: "open", target: { kind: "file", path: "/a/b.txt" } }],
    ["https on the desktop", { href: "HTTPS://example.com" }, true, { kind: "external", url: "HTTPS://example.com" }],
    ["https in a browser", { href: "https://example.com" }, false, { kind: "default" }],
    ["mailto on the desktop", { href: "mailto:a@b.c" }, true, { kind: "default" }],
    ["relative link", { href: "/x" }, true, { kind: "default" }],
  ])("%s", (_n, attrs, desktop, expected) => {
    expect(linkClickAction(attrs, desktop)).toEqual(expected);
  });
});

describe("palette hand-over", () => {
  it.each([
    ["blank text", { text: "   ", conversation_id: "c" }, null],
    ["missing text", { conversation_id: "c" }, null],
    ["not an object", "hi", null],
    ["with id", { text: "hi", conversation_id: "desktop-1" }, { text: "hi", conversationId: "desktop-1" }],
    ["without id", { text: "hi" }, { text: "hi" }],
    ["blank id", { text: "hi", conversation_id: "" }, { text: "hi" }],
  ])("%s", (_n, payload, expected) => {
    expect(paletteHandover(payload)).toEqual(expected);
  });
});
