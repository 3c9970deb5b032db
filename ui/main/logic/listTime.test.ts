import { describe, expect, it } from "vitest";
import { lastKnownTimeIn, listTimeIn } from "./listTime";

// Local noon, so the expected dates do not depend on the time zone.
const now = new Date(2025, 0, 15, 12, 0, 0);
const DAY = 86_400_000;
const ago = (ms: number) => new Date(now.getTime() - ms);

describe("list time", () => {
  it.each([
    ["6 days 23 hours", ago(7 * DAY - 3_600_000), "6 days ago", "6 日前"],
    ["yesterday", ago(DAY), "yesterday", "昨日"],
    // the platform's own default date form: a full year, no zero padding
    ["7 days", ago(7 * DAY), "1/8/2025", "2025/1/8"],
    ["a year", ago(365 * DAY), "1/16/2024", "2024/1/16"],
  ])("%s ago", (_age, moment, english, japanese) => {
    expect(listTimeIn("en", moment, now)).toBe(english);
    expect(listTimeIn("ja", moment, now)).toBe(japanese);
  });

  it("follows the platform's default form, not a pattern of its own", () => {
    const old = ago(30 * DAY);
    for (const language of ["en", "ja"] as const) {
      expect(listTimeIn(language, old.toISOString(), now)).toBe(new Intl.DateTimeFormat(language).format(old));
    }
  });

  it.each([[""], ["not a date"], [null], [undefined]])("gives nothing for %j", (input) => {
    expect(listTimeIn("en", input, now)).toBe("");
  });
});

describe("last known time", () => {
  it.each([
    ["earlier today, in 24-hour time", new Date(2025, 0, 15, 9, 5).getTime(), "09:05", "09:05"],
    ["another day, with its date", new Date(2025, 0, 14, 23, 50).getTime(), "1/14/25, 23:50", "2025/01/14 23:50"],
  ])("%s", (_name, at, english, japanese) => {
    expect([lastKnownTimeIn("en", at, now.getTime()), lastKnownTimeIn("ja", at, now.getTime())]).toEqual([english, japanese]);
  });
});
