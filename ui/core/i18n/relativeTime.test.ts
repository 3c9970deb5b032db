import { afterEach, describe, expect, it, vi } from "vitest";
import { relativeTimeIn } from "./relativeTime";
import { formatRelativeTime } from "./index";

// Local noon, so the expected dates do not depend on the time zone.
const now = new Date(2025, 0, 15, 12, 0, 0);
const ago = (ms: number) => new Date(now.getTime() - ms);
const SECOND = 1_000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

describe("relativeTimeIn", () => {
  it.each([
    ["59 s", ago(59 * SECOND), "this minute", "1 分以内"],
    ["60 s", ago(MINUTE), "1 minute ago", "1 分前"],
    ["59 min 59 s", ago(HOUR - SECOND), "59 minutes ago", "59 分前"],
    ["61 min", ago(61 * MINUTE), "1 hour ago", "1 時間前"],
    ["23 h 59 min", ago(DAY - MINUTE), "23 hours ago", "23 時間前"],
    ["24 h", ago(DAY), "yesterday", "昨日"],
    ["6 d 23 h", ago(6 * DAY + 23 * HOUR), "6 days ago", "6 日前"],
    ["7 d", ago(7 * DAY), "1/8/25", "2025/01/08"],
    ["a year", ago(365 * DAY), "1/16/24", "2024/01/16"],
    ["a moment in the future", new Date(now.getTime() + 5 * HOUR), "this minute", "1 分以内"],
  ])("%s ago", (_age, moment, english, japanese) => {
    expect(relativeTimeIn("en", moment, now)).toBe(english);
    expect(relativeTimeIn("ja", moment, now)).toBe(japanese);
  });

  it("accepts ISO texts and milliseconds", () => {
    expect(relativeTimeIn("en", ago(2 * HOUR).toISOString(), now)).toBe("2 hours ago");
    expect(relativeTimeIn("en", ago(3 * MINUTE).getTime(), now.getTime())).toBe("3 minutes ago");
  });

  it.each([[""], ["   "], ["not a date"], [null], [undefined], [Number.NaN]])("gives nothing for %j", (input) => {
    expect(relativeTimeIn("en", input, now)).toBe("");
  });
});

describe("formatRelativeTime", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("measures from the clock unless given a moment", () => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
    expect(formatRelativeTime(ago(5 * MINUTE).toISOString())).toBe("5 minutes ago");
    expect(formatRelativeTime(ago(5 * MINUTE), now.getTime() + HOUR)).toBe("1 hour ago");
  });
});
