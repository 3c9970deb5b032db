import { describe, expect, it } from "vitest";
import { uncoveredPart, utf8Length } from "./overlap";

describe("UTF-8 length of terminal text", () => {
  it.each([
    ["", 0],
    ["abc", 3],
    ["é", 2],
    ["終了", 6],
    ["😀", 4],
    ["\u001b[32mok\u001b[0m", 11],
    ["\ud800x", 4], // a lone surrogate is sent as the replacement character
  ])("%j is %i bytes", (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
    if (!/[\ud800-\udfff]/.test(text.replace(/\ud83d\ude00/g, ""))) {
      expect(new TextEncoder().encode(text).length).toBe(bytes);
    }
  });
});

describe("live chunks against the snapshot's end", () => {
  it.each([
    // data, offset, covered end, written
    ["hello", 10, null, "hello"], // no snapshot end known: nothing is dropped
    ["hello", undefined, 20, "hello"], // chunk without an offset (older gateway)
    ["hello", 20, 20, "hello"], // starts exactly where the snapshot ended
    ["hello", 25, 20, "hello"], // after the snapshot (a gap is not ours to fill)
    ["hello", 15, 20, ""], // ends exactly at the snapshot's end
    ["hello", 10, 20, ""], // wholly inside the snapshot
    ["hello", 17, 20, "lo"], // partial overlap is sliced
    ["終了です", 0, 3, "了です"], // the slice counts bytes, not characters
    ["終了です", 0, 4, "です"], // a character cut by the end is not written twice
    ["a😀b", 0, 5, "b"],
    ["a😀b", 0, 1, "😀b"],
  ] as const)("%j at %s with the snapshot ending at %s writes %j", (data, offset, end, written) => {
    expect(uncoveredPart(data, offset, end)).toBe(written);
  });
});
