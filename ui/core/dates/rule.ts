// Repeat rules ("weekly/2:MON,FRI", "monthly:end", "yearly:05-30"): reading,
// the next occurrence and their wording. The gateway stores the same texts and
// computes the same dates (the shared case table is recurrenceCases.json).
import type { Language } from "../i18n";
import {
  clampedDayInMonth,
  civilOf,
  daysInMonth,
  localDate,
  localDayOf,
  weekdayMondayFirst,
} from "./calendar";

/** A repeat rule text: frequency, optional "/" interval, ":" arguments. */
export type RecurrenceRule = string;

export const WEEKDAY_CODES = ["MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"] as const;
export type WeekdayCode = (typeof WEEKDAY_CODES)[number];
/** Weekday characters, Monday first. */
export const WEEKDAY_CHARS = ["月", "火", "水", "木", "金", "土", "日"] as const;
const WEEKDAY_ABBREVIATIONS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"] as const;

/**
 * The largest interval of each frequency and the day range of a monthly rule.
 * Rules outside them have no occurrence and the recogniser never makes them,
 * so a typed "999999999週ごと" cannot send the calendar walk into the far future.
 */
export const RULE_LIMITS = { daily: 365, weekly: 52, monthly: 24, monthDay: 31 } as const;

export interface ReadRule {
  frequency: string;
  interval: number;
  args: string;
  hasArgs: boolean;
}

/**
 * Splits a rule: the arguments follow the first ":"; the interval is the
 * integer after "/" (leading digits, optionally signed), 1 when missing or not
 * a number, and at least 1.
 */
export function readRule(rule: string): ReadRule {
  const colon = rule.indexOf(":");
  const head = colon < 0 ? rule : rule.slice(0, colon);
  const args = colon < 0 ? "" : rule.slice(colon + 1);
  const slash = head.indexOf("/");
  const frequency = (slash < 0 ? head : head.slice(0, slash)).trim();
  let interval = 1;
  if (slash >= 0) {
    const number = /^\s*([+-]?\d+)/.exec(head.slice(slash + 1));
    if (number) interval = Math.max(1, Number(number[1]));
  }
  return { frequency, interval, args, hasArgs: colon >= 0 };
}

/** Valid weekday codes of a weekly argument list, without repeats, Monday first (as indexes). */
export function weekdayIndexes(args: string): number[] {
  const found = new Set<number>();
  for (const part of args.split(",")) {
    const index = WEEKDAY_CODES.indexOf(part.trim().toUpperCase() as WeekdayCode);
    if (index >= 0) found.add(index);
  }
  return [...found].sort((a, b) => a - b);
}

/** The day of a monthly argument: all digits, 1–31; else null. */
function monthDayOf(args: string): number | null {
  if (!/^\d{1,9}$/.test(args)) return null;
  const day = Number(args);
  return day >= 1 && day <= RULE_LIMITS.monthDay ? day : null;
}

/** Month and day of a yearly argument "MM-DD" (February 29 allowed); else null. */
export function yearlyDateOf(args: string): { month: number; day: number } | null {
  const match = /^(\d{2})-(\d{2})$/.exec(args);
  if (!match) return null;
  const month = Number(match[1]);
  const day = Number(match[2]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(2000, month)) return null;
  return { month, day };
}

function intervalAllowed(frequency: string, interval: number): boolean {
  if (frequency === "daily") return interval <= RULE_LIMITS.daily;
  if (frequency === "weekly") return interval <= RULE_LIMITS.weekly;
  if (frequency === "monthly") return interval <= RULE_LIMITS.monthly;
  return true; // yearly ignores its interval
}

/**
 * The first day on or after `start` (strictly after it when `after`) that the
 * rule hits, counting weeks and months from the start day. Null when the rule
 * is not understood or out of range.
 */
function occurrence(rule: string, start: number, after: boolean): number | null {
  const { frequency, interval, args } = readRule(rule);
  if (!intervalAllowed(frequency, interval)) return null;
  const { year, month } = civilOf(start);
  const later = (day: number) => (after ? day > start : day >= start);
  switch (frequency) {
    case "daily":
      return after ? start + interval : start;
    case "weekly": {
      const days = weekdayIndexes(args);
      if (days.length === 0) return null;
      // Week 0 is the Monday-to-Sunday week holding the start day.
      const weekday = weekdayMondayFirst(start);
      const inThisWeek = days.find((d) => (after ? d > weekday : d >= weekday));
      if (inThisWeek !== undefined) return start + (inThisWeek - weekday);
      return start - weekday + 7 * interval + days[0];
    }
    case "monthly": {
      if (args === "end") {
        const thisMonth = clampedDayInMonth(year, month, 0, 31);
        return later(thisMonth) ? thisMonth : clampedDayInMonth(year, month, interval, 31);
      }
      const day = monthDayOf(args);
      if (day === null) return null;
      for (let k = 0; k < 3; k++) {
        const candidate = clampedDayInMonth(year, month, k * interval, day);
        if (later(candidate)) return candidate;
      }
      return null;
    }
    case "yearly": {
      const date = yearlyDateOf(args);
      if (!date) return null;
      for (let k = 0; k < 2; k++) {
        const candidate = clampedDayInMonth(year + k, date.month, 0, date.day);
        if (later(candidate)) return candidate;
      }
      return null;
    }
    default:
      return null;
  }
}

/**
 * The first date on or after the calendar day of `from` that the rule hits
 * (local midnight), or null. A daily rule hits the start day whatever its
 * interval: the interval counts from a previous occurrence (`occurrenceAfter`).
 */
export function nextOccurrence(rule: RecurrenceRule, from: Date): Date | null {
  const start = localDayOf(from);
  if (start === null) return null;
  const day = occurrence(rule, start, false);
  return day === null ? null : localDate(day);
}

/**
 * The occurrence that follows one on the calendar day of `previous`: daily/n
 * moves n days; weekly/n takes a later weekday of the same week, else the
 * first weekday n weeks on; monthly/n the rule's day later this month, else n
 * months on; yearly the date next year. This is where a repeating to-do moves
 * when it is done.
 */
export function occurrenceAfter(rule: RecurrenceRule, previous: Date): Date | null {
  const start = localDayOf(previous);
  if (start === null) return null;
  const day = occurrence(rule, start, true);
  return day === null ? null : localDate(day);
}

/** `nextOccurrence` at 12:00 local time as an ISO timestamp in UTC, or null. */
export function firstDueIso(rule: RecurrenceRule, now: Date): string | null {
  const start = localDayOf(now);
  if (start === null) return null;
  const day = occurrence(rule, start, false);
  return day === null ? null : localDate(day, 12, 0).toISOString();
}

/**
 * Whether `due` falls on a day the rule does not name: an "every Monday" to-do
 * moved to a Thursday. False for a daily rule and for a rule not understood.
 */
export function dueOffRule(rule: RecurrenceRule, due: Date): boolean {
  const start = localDayOf(due);
  if (start === null) return false;
  const day = occurrence(rule, start, false);
  return day !== null && day !== start;
}

/** A due moment at exactly 12:00 local time stands for a date without a time of day. */
export function isDateOnly(moment: Date): boolean {
  return moment.getHours() === 12 && moment.getMinutes() === 0;
}

/** `date`'s calendar day at 12:00 local time. */
export function atNoon(date: Date): Date {
  const day = localDayOf(date);
  return day === null ? new Date(Number.NaN) : localDate(day, 12, 0);
}

function weeklyDays(args: string, language: Language): string {
  const days = weekdayIndexes(args);
  if (language === "ja") {
    if (days.length === 1) return `${WEEKDAY_CHARS[days[0]]}曜`;
    return days.map((d) => WEEKDAY_CHARS[d]).join("・");
  }
  return days.map((d) => WEEKDAY_ABBREVIATIONS[d]).join(",");
}

/** The wording of a rule in `language`; the empty text for an empty rule. */
export function describeRecurrence(rule: RecurrenceRule | null | undefined, language: Language): string {
  if (!rule) return "";
  const ja = language === "ja";
  const { frequency, interval: n, args } = readRule(rule);
  switch (frequency) {
    case "daily":
      if (n === 1) return ja ? "毎日" : "daily";
      return ja ? `${n}日ごと` : `every ${n} days`;
    case "weekly": {
      const days = weekdayIndexes(args).join(",");
      if (days === "0,1,2,3,4") return ja ? "平日" : "weekdays";
      if (days === "5,6") return ja ? "週末" : "weekends";
      const dayPart = weeklyDays(args, language);
      if (dayPart === "") {
        if (n === 1) return ja ? "毎週" : "weekly";
        return ja ? `${n}週間ごと` : `every ${n} weeks`;
      }
      if (n === 1) return ja ? `毎週${dayPart}` : `every ${dayPart}`;
      return ja ? `${n}週間ごと${dayPart}` : `every ${n} weeks (${dayPart})`;
    }
    case "monthly": {
      if (args === "end") {
        if (n === 1) return ja ? "毎月末" : "monthly (last day)";
        return ja ? `${n}ヶ月ごと月末` : `every ${n} months (last day)`;
      }
      // A day that is not a number is left out rather than shown empty.
      const day = /^\d+$/.test(args) ? String(Number(args)) : "";
      if (n === 1) {
        if (day === "") return ja ? "毎月" : "monthly";
        return ja ? `毎月${day}日` : `monthly (day ${day})`;
      }
      if (day === "") return ja ? `${n}ヶ月ごと` : `every ${n} months`;
      return ja ? `${n}ヶ月ごと${day}日` : `every ${n} months (day ${day})`;
    }
    case "yearly": {
      const date = yearlyDateOf(args);
      if (!date) return ja ? "毎年" : "yearly";
      return ja ? `毎年${date.month}月${date.day}日` : `yearly (${args})`;
    }
    default:
      return rule;
  }
}
