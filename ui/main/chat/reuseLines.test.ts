import { describe, expect, it } from "vitest";
import { reuseShownLines } from "./reuseLines";

describe("reusing shown lines on a reload", () => {
  it("keeps the shown record for an unchanged line and takes the new one otherwise", () => {
    const a = { role: "user" as const, text: "hi", id: "1" };
    const b = { role: "assistant" as const, text: "old", id: "2" };
    const next = reuseShownLines(
      [a, b],
      [{ role: "user", text: "hi", id: "1" }, { role: "assistant", text: "edited", id: "2" }],
    );
    expect(next[0]).toBe(a);
    expect(next[1]).toEqual({ role: "assistant", text: "edited", id: "2" });
    expect(next[1]).not.toBe(b);
  });

  it("keeps lines appended from live frames (no id) when the reload repeats them, in order", () => {
    const q1 = { role: "user" as const, text: "same" };
    const a1 = { role: "assistant" as const, text: "answer [demo]" };
    const q2 = { role: "user" as const, text: "same" };
    const next = reuseShownLines(
      [q1, a1, q2],
      [
        { role: "user", text: "same", id: "m1" },
        { role: "assistant", text: "answer [demo]", id: "m2" },
        { role: "user", text: "same", id: "m3" },
        { role: "assistant", text: "new", id: "m4" },
      ],
    );
    expect(next.slice(0, 3)).toEqual([q1, a1, q2]);
    expect(next[0]).toBe(q1);
    expect(next[2]).toBe(q2);
    expect(next[3]).toEqual({ role: "assistant", text: "new", id: "m4" });
  });

  it("a changed text is not taken for the shown line", () => {
    const shown = { role: "assistant" as const, text: "partial" };
    const next = reuseShownLines([shown], [{ role: "assistant", text: "partial and more", id: "x" }]);
    expect(next[0]).not.toBe(shown);
  });
});
