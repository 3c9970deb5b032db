import { describe, expect, it } from "vitest";
import { dateGroup, groupThreadsByDate } from "./threadGroups";

const now = new Date(2025, 5, 15, 0, 1); // 15 June 2025, 00:01 local
const daysAgo = (d: number, h = 12, m = 0) => new Date(2025, 5, 15 - d, h, m).toISOString();

describe("date groups", () => {
  it.each([
    [daysAgo(0, 0, 0), "day-0", "Today", "今日"],
    [daysAgo(1, 23, 59), "day-1", "Yesterday", "昨日"],
    [daysAgo(6), "day-6", "6 days ago", "6日前"],
    [daysAgo(7), "week-1", "1 week ago", "1週間前"],
    [daysAgo(14), "week-2", "2 weeks ago", "2週間前"],
    [daysAgo(27), "week-3", "3 weeks ago", "3週間前"],
    [daysAgo(28), "month-1", "1 month ago", "1か月前"],
    [daysAgo(60), "month-2", "2 months ago", "2か月前"],
    [daysAgo(359), "month-11", "11 months ago", "11か月前"],
    [daysAgo(364), "month-12", "1 year ago", "1年前"],
    [daysAgo(365), "year-1", "1 year ago", "1年前"],
    [daysAgo(800), "year-2", "2 years ago", "2年前"],
    [new Date(2025, 5, 20).toISOString(), "day-0", "Today", "今日"],
    ["not a date", "unknown", "Unknown date", "日時不明"],
    ["", "unknown", "Unknown date", "日時不明"],
  ])("%s", (updatedAt, key, en, ja) => {
    expect(dateGroup(updatedAt, now, "en")).toEqual({ key, label: en });
    expect(dateGroup(updatedAt, now, "ja")).toEqual({ key, label: ja });
  });

  it("counts calendar days across a daylight-saving change", () => {
    const saved = process.env.TZ;
    process.env.TZ = "Europe/Berlin"; // clocks go forward on 30 March 2025: that day has 23 hours
    try {
      expect(dateGroup(new Date(2025, 2, 30, 0, 30).toISOString(), new Date(2025, 2, 31, 0, 10), "en").key).toBe("day-1");
      expect(dateGroup(new Date(2025, 2, 24, 12).toISOString(), new Date(2025, 2, 31, 0, 10), "en").key).toBe("week-1");
    } finally {
      process.env.TZ = saved;
    }
  });

  it("orders groups by their first thread and keeps the list order inside them", () => {
    const threads = [
      { id: "a", updated_at: daysAgo(0) },
      { id: "b", updated_at: daysAgo(8) },
      { id: "c", updated_at: daysAgo(0) },
      { id: "d", updated_at: "??" },
      { id: "e", updated_at: daysAgo(9) },
    ];
    expect(groupThreadsByDate(threads, now, "en").map((g) => [g.key, g.threads.map((t) => t.id)])).toEqual([
      ["day-0", ["a", "c"]],
      ["week-1", ["b", "e"]],
      ["unknown", ["d"]],
    ]);
  });
});
