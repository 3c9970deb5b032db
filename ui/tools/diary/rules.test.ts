import { describe, expect, it } from "vitest";
import type { DiaryEntry, DiaryReview } from "../../core/api/types";
import {
  calendarGrid,
  detailBody,
  detailContent,
  iconColours,
  iconKind,
  iconSeed,
  isoWeekKey,
  matchingReviews,
  monthOf,
  newestEntryDate,
  parseDateKey,
  reviewLabel,
  shiftMonth,
} from "./rules";

describe("ISO weeks", () => {
  it.each([
    ["2026-01-01", "2026-W01"], // Thursday: the week belongs to 2026
    ["2027-01-01", "2026-W53"], // Friday: still the last week of 2026
    ["2027-01-03", "2026-W53"], // Sunday ends that week
    ["2027-01-04", "2027-W01"], // Monday starts the next year's first week
    ["2026-12-28", "2026-W53"],
    ["2024-12-30", "2025-W01"], // Monday of a week whose Thursday is in the next year
    ["2021-01-03", "2020-W53"],
    ["2024-02-29", "2024-W09"],
  ])("%s is in %s", (date, week) => {
    expect(isoWeekKey(date)).toBe(week);
  });

  it("refuses what is not a real date", () => {
    for (const bad of ["2026-02-30", "2026-13-01", "2026-1-01", "", "2026-01-01T00:00"]) expect(isoWeekKey(bad)).toBeNull();
    expect(parseDateKey("2024-02-29")).toEqual({ year: 2024, month: 2, day: 29 });
    expect(parseDateKey("2023-02-29")).toBeNull();
  });
});

describe("newest entry date", () => {
  it.each([
    [[], null],
    [[{ date: "2027-01-01" }, { date: "2027-01-02" }], "2027-01-02"],
    [[{ date: "2027-01-02" }, { date: "2026-12-31" }], "2027-01-02"],
    [[{ date: "bad" }, { date: "2027-02-30" }, { date: "2026-05-01" }], "2026-05-01"],
  ])("%j → %s", (entries, expected) => {
    expect(newestEntryDate(entries)).toBe(expected);
  });
});

describe("months and the grid", () => {
  it("moves across year ends both ways", () => {
    expect(shiftMonth({ year: 2027, month: 1 }, -1)).toEqual({ year: 2026, month: 12 });
    expect(shiftMonth({ year: 2026, month: 12 }, 1)).toEqual({ year: 2027, month: 1 });
    expect(shiftMonth({ year: 2026, month: 3 }, -15)).toEqual({ year: 2024, month: 12 });
  });

  it("starts the shown month at the selected date, else today", () => {
    expect(monthOf("2026-12-31", "2027-03-04")).toEqual({ year: 2026, month: 12 });
    expect(monthOf(null, "2027-03-04")).toEqual({ year: 2027, month: 3 });
  });

  it("leaves blanks up to the first day's weekday, Sunday first", () => {
    const feb = calendarGrid({ year: 2026, month: 2 }); // 1 February 2026 is a Sunday
    expect(feb.blanks).toBe(0);
    expect(feb.days).toHaveLength(28);
    const jan = calendarGrid({ year: 2027, month: 1 }); // a Friday
    expect(jan.blanks).toBe(5);
    expect(jan.days[0]).toBe("2027-01-01");
    expect(jan.days.at(-1)).toBe("2027-01-31");
    expect(calendarGrid({ year: 2024, month: 2 }).days).toHaveLength(29);
  });
});

describe("reviews", () => {
  const reviews: DiaryReview[] = [
    { period: "week", key: "2026-W53", range: { start: "2026-12-28", end: "2027-01-03" }, summary: "w53" },
    { period: "week", key: "2026-W01", summary: "w1" },
    { period: "month", key: "2026-12", summary: "dec" },
    { period: "month", key: "2027-01", summary: "jan" },
  ];

  it("matches the selected date's ISO week and the shown month", () => {
    const keys = (date: string | null, year: number, month: number) =>
      matchingReviews(reviews, date, { year, month }).map((r) => r.key);
    expect(keys("2026-01-01", 2026, 1)).toEqual(["2026-W01"]);
    expect(keys("2027-01-01", 2027, 1)).toEqual(["2026-W53", "2027-01"]);
    // the shown month moved away from the selected date: its own month review only
    expect(keys("2027-01-01", 2026, 12)).toEqual(["2026-W53", "2026-12"]);
    expect(keys(null, 2026, 12)).toEqual(["2026-12"]);
  });

  it.each([
    [{ period: "week", key: "2026-W05" }, "2026-01-29", "en", "Jan week 5"],
    [{ period: "week", key: "2026-W05" }, "2026-01-29", "ja", "1月第5週"],
    [{ period: "week", key: "2026-W01" }, "2026-01-01", "en", "Jan week 1"],
    [{ period: "week", key: "2026-W53", range: { start: "2026-12-28", end: "2027-01-03" } }, null, "en", "Dec week 4"],
    [{ period: "week", key: "2026-W53" }, null, "ja", "3月第1週"],
    [{ period: "month", key: "2026-12" }, "2027-01-02", "en", "Dec"],
    [{ period: "month", key: "2026-12" }, null, "ja", "12月"],
    [{ period: "month", key: "bad" }, null, "en", "Mar"],
  ] as [DiaryReview, string | null, "ja" | "en", string][])("labels %o on %s (%s) as %s", (review, date, lang, label) => {
    expect(reviewLabel(review, date, { year: 2026, month: 3 }, lang)).toBe(label);
  });
});

describe("detail", () => {
  const listed: DiaryEntry = { date: "2026-05-02", summary: "Short day", story: "x" };
  const base = { entries: [listed], reviews: [], selectedReview: null, fullEntry: null };

  it("shows a list entry's summary as its only point until the full entry arrives", () => {
    const c = detailContent({ ...base, selectedDate: "2026-05-02" });
    expect(c).toEqual({ kind: "entry", entry: { ...listed, points: ["Short day"] } });
    expect(detailBody((c as { entry: DiaryEntry }).entry).points).toEqual(["Short day"]);
  });

  it("uses the full entry only for its own date, and shows its story and sections when it has no points", () => {
    const full: DiaryEntry = {
      date: "2026-05-02",
      summary: "Lead",
      story: "First.\n\nSecond.\n \nThird.",
      insights: ["i"],
      highlights: [],
      tomorrow: ["t", ""],
    };
    const c = detailContent({ ...base, selectedDate: "2026-05-02", fullEntry: full });
    expect(c).toEqual({ kind: "entry", entry: full });
    expect(detailBody(full)).toEqual({
      points: [],
      lead: "Lead",
      paragraphs: ["First.", "Second.", "Third."],
      insights: ["i"],
      highlights: [],
      tomorrow: ["t"],
    });
    const stale = detailContent({ ...base, selectedDate: "2026-05-02", fullEntry: { ...full, date: "2026-05-01" } });
    expect(stale.kind === "entry" && stale.entry.points).toEqual(["Short day"]);
  });

  it("prefers a chosen review, and says when there is nothing", () => {
    const review: DiaryReview = { period: "week", key: "2026-W18" };
    expect(detailContent({ ...base, selectedDate: "2026-05-02", selectedReview: review })).toEqual({ kind: "review", review });
    expect(detailContent({ ...base, selectedDate: "2026-05-03" })).toEqual({ kind: "none" });
    expect(detailContent({ ...base, entries: [], selectedDate: "2026-05-02" })).toEqual({ kind: "empty" });
  });
});

describe("icons", () => {
  it("builds the seed from the present parts", () => {
    expect(iconSeed({ date: "2026-05-02", emoji: "🤖", title: "", summary: "s", points: ["a", "b", "c", "d"] }, false)).toBe(
      "2026-05-02|🤖|s|a/b/c",
    );
    expect(iconSeed({}, false)).toBe("diary");
    expect(iconSeed({ key: "2026-W01" }, true)).toBe("review:2026-W01");
    expect(iconSeed({ period: "month", key: "2026-12", title: "T" }, true)).toBe("month:2026-12|T");
  });

  it.each([
    ["2026-05-02|🤖|仕事の話", "agent", 188], // 6 for the robot beats 2 for the word
    ["2026-05-02|nothing here", "writing", 220],
    ["2026-05-02|Codex run", "agent", 188], // words are compared lower-cased
    ["week:2026-W01", "calendar", 146],
    ["2026-05-02|運動と睡眠", "health", 150],
    ["2026-05-02|仕事|料理", "food", 29], // a tie keeps the earlier kind of the table
    ["2026-05-02|🎯|目標|優先", "target", 12],
  ])("%s gives %s", (seed, kind, hue) => {
    expect(iconKind(seed)).toEqual({ kind, hue });
  });

  it("derives the colours from the hue", () => {
    expect(iconColours(350)).toEqual({
      primary: "hsl(350 56% 61%)",
      secondary: "hsl(14 50% 66%)",
      deep: "hsl(350 48% 43%)",
      veil: "hsl(350 70% 58% / 0.18)",
    });
  });
});
