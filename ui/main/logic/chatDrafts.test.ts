import { describe, expect, it } from "vitest";
import { draftKey, draftText, parseDrafts, serializeDrafts, setDraft, type DraftLimits, type Drafts } from "./chatDrafts";

const small: DraftLimits = { maxDrafts: 3, maxChars: 10, maxTotalChars: 25 };
const drafts = (entries: [string, string, number][]): Drafts => new Map(entries.map(([k, text, at]) => [k, { text, at }]));
const shape = (d: Drafts) => [...d.entries()].map(([k, v]) => `${k}=${v.text}@${v.at}`).sort();

describe("keeping a draft", () => {
  const start = drafts([
    ["a", "alpha", 1],
    ["b", "beta", 2],
  ]);
  it.each([
    ["a new draft is kept", "c", "gamma", ["a=alpha@1", "b=beta@2", "c=gamma@9"]],
    ["a changed draft replaces the old one", "a", "alpha 2", ["a=alpha 2@9", "b=beta@2"]],
    ["an emptied composer forgets the draft", "a", "", ["b=beta@2"]],
    ["white space alone counts as empty", "b", "  \n ", ["a=alpha@1"]],
    ["no conversation, nothing kept", "", "text", ["a=alpha@1", "b=beta@2"]],
    ["a long draft is cut to its limit", "c", "0123456789abc", ["a=alpha@1", "b=beta@2", "c=0123456789@9"]],
  ])("%s", (_name, key, text, expected) => {
    expect(shape(setDraft(start, key, text, 9, small))).toEqual(expected);
  });

  it("drops the oldest drafts beyond the count and the total size, never the one just typed", () => {
    const full = drafts([
      ["a", "aaaaaaaa", 1],
      ["b", "bbbbbbbb", 2],
      ["c", "cccccccc", 3],
    ]);
    expect(shape(setDraft(full, "d", "d", 4, small))).toEqual(["b=bbbbbbbb@2", "c=cccccccc@3", "d=d@4"]);
    // 8 + 8 + 10 > 25: the oldest makes room for the newest.
    expect(shape(setDraft(full, "d", "dddddddddd", 4, small))).toEqual(["c=cccccccc@3", "d=dddddddddd@4"]);
  });

  it("does not split a character made of two code units when cutting", () => {
    const cut = setDraft(new Map(), "a", "123456789😀x", 1, small);
    expect(draftText(cut, "a")).toBe("123456789");
  });

  it("returns the same record when nothing changes, so nothing is written", () => {
    const start = drafts([["a", "same", 1]]);
    expect(setDraft(start, "a", "same", 5, small)).toBe(start);
    expect(setDraft(start, "b", "", 5, small)).toBe(start);
  });
});

describe("stored drafts", () => {
  it("survive a write and a read", () => {
    const kept = drafts([
      ["desktop-1", "half a question\nsecond line", 10],
      ["external:discord:42", "reply there", 11],
      ["__proto__", "an odd id", 12],
    ]);
    expect(shape(parseDrafts(serializeDrafts(kept)))).toEqual(shape(kept));
  });

  it.each([
    ["nothing stored", null],
    ["not JSON", "{nope"],
    ["a list", "[1,2]"],
    ["a number", "42"],
  ])("%s reads as no drafts", (_name, raw) => {
    expect(parseDrafts(raw).size).toBe(0);
  });

  it("skips broken entries and applies the limits again", () => {
    const raw = JSON.stringify({
      ok: { text: "kept", at: 5 },
      blank: { text: "   ", at: 6 },
      noText: { at: 7 },
      notObject: "text",
      badTime: { text: "no time", at: "yesterday" },
      long: { text: "0123456789xyz", at: 8 },
    });
    expect(shape(parseDrafts(raw, small))).toEqual(["badTime=no time@0", "long=0123456789@8", "ok=kept@5"]);
  });
});

describe("the key of a draft", () => {
  it.each([
    ["the shown conversation", "desktop-1", null, "desktop-1"],
    ["a thread from another channel", "desktop-1", { channel: "discord", id: "42" }, "external:discord:42"],
    ["nothing shown yet", "  ", null, ""],
  ])("%s", (_name, active, external, key) => {
    expect(draftKey(active, external)).toBe(key);
  });
});
