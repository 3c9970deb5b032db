import { describe, expect, it } from "vitest";
import { reuseShownLines } from "./reuseLines";

describe("reusing shown lines on a reload", () => {
  it("keeps the shown record for an unchanged line and takes the new one otherwise", () => {
    const a = { role: "user" as const, text: "hi", id: "1" };
    const b = { role: "assistant" as const, text: "old", id: "2" };
    const local = { role: "user" as const, text: "no id" };
    const next = reuseShownLines(
      [a, b, local],
      [{ role: "user", text: "hi", id: "1" }, { role: "assistant", text: "edited", id: "2" }, { role: "user", text: "no id" }],
    );
    expect(next[0]).toBe(a);
    expect(next[1]).toEqual({ role: "assistant", text: "edited", id: "2" });
    expect(next[1]).not.toBe(b);
    expect(next[2]).not.toBe(local);
  });
});
