// The shared case table (recurrenceCases.json) for repeat rules and date
// phrases. The test set-up runs this file once in Asia/Tokyo and once in
// America/New_York; every date in the table is a local calendar date.
import { describe, expect, it } from "vitest";
import cases from "./recurrenceCases.json";
import { isoDay, localDayOf } from "./calendar";
import { formatMonthDay, formatMonthYear, formatWeekdayShort, quickPicks } from "./labels";
import { normaliseDigits, parseDatePhrase, parseRecurrence } from "./parse";
import { describeRecurrence, dueOffRule, firstDueIso, nextOccurrence, occurrenceAfter } from "./rule";

const ZONES = ["Asia/Tokyo", "America/New_York"];
const zone = process.env.TZ ?? "";

/** A local moment from "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM". */
function local(text: string): Date {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/.exec(text);
  if (!m) throw new Error(`bad case date ${text}`);
  return new Date(+m[1], +m[2] - 1, +m[3], m[4] ? +m[4] : 0, m[5] ? +m[5] : 0);
}

/** The calendar day of a result, checking that it is local midnight. */
function dayText(result: Date | null): string | null {
  if (result === null) return null;
  expect([result.getHours(), result.getMinutes()]).toEqual([0, 0]);
  return isoDay(localDayOf(result)!);
}

describe("time zone of this run", () => {
  it("is one of the two zones the table runs under, and the clock follows it", () => {
    expect(ZONES).toContain(zone);
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(zone);
    const offset = new Date(2026, 6, 1).getTimezoneOffset();
    expect(offset).toBe(zone === "Asia/Tokyo" ? -540 : 240);
  });
});

describe("nextOccurrence", () => {
  it.each(cases.nextOccurrence)("$rule from $from → $expect", ({ rule, from, expect: expected }) => {
    expect(dayText(nextOccurrence(rule, local(from)))).toBe(expected);
  });

  it("gives nothing for an invalid start", () => {
    expect(nextOccurrence("daily", new Date(Number.NaN))).toBeNull();
  });
});

describe("occurrenceAfter", () => {
  it.each(cases.occurrenceAfter)("$rule after $from → $expect", ({ rule, from, expect: expected }) => {
    expect(dayText(occurrenceAfter(rule, local(from)))).toBe(expected);
  });

  it("walks a clamped monthly rule back to the 31st and a weekly one across both DST changes", () => {
    const walk = (rule: string, from: string, steps: number) => {
      const days: string[] = [];
      let at = local(from);
      for (let i = 0; i < steps; i++) {
        at = occurrenceAfter(rule, at)!;
        days.push(dayText(at)!);
      }
      return days;
    };
    expect(walk("monthly:31", "2027-12-31", 4)).toEqual(["2028-01-31", "2028-02-29", "2028-03-31", "2028-04-30"]);
    const sundays = walk("weekly:SUN", "2026-02-28", 40);
    expect(sundays[0]).toBe("2026-03-01");
    expect(sundays[39]).toBe("2026-11-29");
    expect(sundays.every((day) => local(day).getDay() === 0)).toBe(true);
  });
});

describe("firstDueIso", () => {
  it.each(cases.firstDueIso)("$rule at $now → noon of $day", ({ rule, now, day, iso }) => {
    const result = firstDueIso(rule, local(now));
    expect(result).toBe(iso[zone as keyof typeof iso]);
    if (result === null) return;
    const moment = new Date(result);
    expect([isoDay(localDayOf(moment)!), moment.getHours(), moment.getMinutes()]).toEqual([day, 12, 0]);
  });
});

describe("dueOffRule", () => {
  // 2026-12-14 is a Monday.
  it.each([
    ["weekly:MON", "2026-12-14T12:00", false],
    ["weekly:MON", "2026-12-17T12:00", true],
    ["weekly/2:MON,THU", "2026-12-17T09:30", false],
    ["weekly:SAT,SUN", "2026-12-18", true],
    ["daily/3", "2026-12-17", false],
    ["monthly:15", "2026-12-15", false],
    ["monthly:15", "2026-12-16", true],
    ["monthly:31", "2027-02-28", false],
    ["monthly:end", "2026-12-30", true],
    ["yearly:12-24", "2026-12-24", false],
    ["yearly:12-24", "2026-12-25", true],
    ["weekly:", "2026-12-17", false],
    ["nonsense", "2026-12-17", false],
  ])("%s due %s → %s", (rule, due, off) => {
    expect(dueOffRule(rule, local(due))).toBe(off);
  });
});

describe("parseRecurrence", () => {
  it.each(cases.parseRecurrence)("$text ($now) → $rule", (c) => {
    const found = parseRecurrence(c.text, local(c.now));
    expect({ rule: found.rule, clean: found.clean }).toEqual({ rule: c.rule, clean: c.clean });
    if ("start" in c) expect([found.start, found.end]).toEqual([c.start, c.end]);
    if (found.rule !== null) {
      // The span is the phrase: removing it from the text leaves the clean text (tidied).
      expect(found.start).toBeGreaterThanOrEqual(0);
      expect(found.end).toBeGreaterThan(found.start);
      // Every rule the recogniser makes has an occurrence.
      expect(nextOccurrence(found.rule, local(c.now))).not.toBeNull();
    }
  });

  it("finds the first phrase with a number in range, not the first with a number", () => {
    const found = parseRecurrence("999週ごと、2週ごと", local("2026-05-12"));
    expect(found.rule).toBe("weekly/2:TUE");
    expect(found.clean).toBe("999週ごと");
  });

  it("handles long and hostile texts without throwing", () => {
    const now = local("2026-05-12");
    const hostile = [
      "9".repeat(5000) + "週ごと",
      "月曜・".repeat(2000),
      "月曜 ".repeat(2000) + "x",
      "3ヶ月ごと" + " ".repeat(5000) + "x",
      "a" + " ・".repeat(3000) + "毎日",
      "毎週" + "月".repeat(5000) + "魚",
      "every ".repeat(2000) + "wedding",
      " ".repeat(5000) + "毎日",
      "１".repeat(5000) + "日おき",
    ];
    for (const text of hostile) expect(() => parseRecurrence(text, now)).not.toThrow();
    expect(parseRecurrence(hostile[0], now).rule).toBeNull();
    expect(parseRecurrence(" ".repeat(5000) + "毎日", now)).toMatchObject({ rule: "daily", clean: "", start: 5000 });
    expect(parseRecurrence("a" + " ・".repeat(3000) + "毎日", now)).toMatchObject({ rule: "daily", clean: "a" });
  });
});

describe("parseDatePhrase", () => {
  it.each(cases.parseDatePhrase)("$text ($now) → $expect", ({ text, now, expect: expected }) => {
    expect(dayText(parseDatePhrase(text, local(now)))).toBe(expected);
  });
});

describe("describeRecurrence", () => {
  it.each(cases.describeRecurrence)("$rule", ({ rule, ja, en }) => {
    expect([describeRecurrence(rule, "ja"), describeRecurrence(rule, "en")]).toEqual([ja, en]);
  });

  it("wordings of recognised phrases read back as the same rule", () => {
    const now = local("2026-05-12");
    for (const rule of ["daily", "daily/3", "weekly:THU", "weekly:MON,FRI", "weekly/2:MON,THU", "monthly:end", "monthly:15", "monthly/3:1", "monthly/2:end", "yearly:05-30", "weekly:SAT,SUN"]) {
      expect(parseRecurrence(describeRecurrence(rule, "ja"), now).rule).toBe(rule);
    }
    for (const rule of ["daily", "weekly:THU", "weekly:MON,FRI", "weekly:MON,TUE,WED,THU,FRI"]) {
      expect(parseRecurrence(describeRecurrence(rule, "en"), now).rule).toBe(rule);
    }
  });
});

describe("labels", () => {
  const day = local("2026-05-30");
  it.each([
    ["ja", "5月30日", "土", "2026年5月"],
    ["en", "May 30", "Sat", "May 2026"],
  ] as const)("%s", (language, monthDay, weekday, monthYear) => {
    expect([formatMonthDay(day, language), formatWeekdayShort(day, language), formatMonthYear(day, language)]).toEqual([
      monthDay,
      weekday,
      monthYear,
    ]);
  });

  it("normalises full-width digits one for one", () => {
    expect(normaliseDigits("５月３０日 x０９")).toBe("5月30日 x09");
  });
});

describe("quick picks", () => {
  // Each row: today, then the picks as label and day, in order.
  it.each([
    ["2026-05-10", "Sun", [["date.tomorrow", "2026-05-11"], ["date.later_this_week", "2026-05-13"], ["date.this_weekend", "2026-05-16"]]],
    ["2026-05-11", "Mon", [["date.tomorrow", "2026-05-12"], ["date.later_this_week", "2026-05-13"], ["date.this_weekend", "2026-05-16"], ["date.next_week", "2026-05-18"]]],
    ["2026-05-12", "Tue", [["date.tomorrow", "2026-05-13"], ["date.this_weekend", "2026-05-16"], ["date.next_week", "2026-05-18"]]],
    ["2026-05-14", "Thu", [["date.tomorrow", "2026-05-15"], ["date.this_weekend", "2026-05-16"], ["date.next_week", "2026-05-18"]]],
    ["2026-05-15", "Fri", [["date.tomorrow", "2026-05-16"], ["date.next_week", "2026-05-18"]]],
    ["2026-05-16", "Sat", [["date.tomorrow", "2026-05-17"], ["date.next_week", "2026-05-18"]]],
    ["2026-03-07T23:30", "Sat before the spring change", [["date.tomorrow", "2026-03-08"], ["date.next_week", "2026-03-09"]]],
  ])("on %s (%s)", (today, _name, expected) => {
    const picks = quickPicks(local(today), "en");
    expect(picks.map((p) => [p.label, p.date && dayText(p.date)])).toEqual([...expected, ["date.no_date", null]]);
  });

  it("hints with the short weekday, and next week also with its date", () => {
    const picks = quickPicks(local("2026-05-12"), "ja");
    expect(picks.map((p) => p.hint)).toEqual(["水", "土", "月 5月18日", ""]);
  });
});
