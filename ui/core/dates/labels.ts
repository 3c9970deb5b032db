// Date labels in the interface language and the date picker's quick picks.
import { currentLanguage, type Language, type MessageKey } from "../i18n";
import { localDate, localDayOf, weekdaySundayFirst } from "./calendar";
import { WEEKDAY_CHARS } from "./rule";

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = locale + JSON.stringify(options);
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, found);
  }
  return found;
}

/** "5月30日" / "May 30". */
export function formatMonthDay(date: Date, language: Language = currentLanguage): string {
  if (language === "ja") return `${date.getMonth() + 1}月${date.getDate()}日`;
  return formatter("en", { month: "short", day: "numeric" }).format(date);
}

/** "木" / "Thu". */
export function formatWeekdayShort(date: Date, language: Language = currentLanguage): string {
  if (language === "ja") return WEEKDAY_CHARS[(date.getDay() + 6) % 7];
  return formatter("en", { weekday: "short" }).format(date);
}

/** "2026年5月" / "May 2026". */
export function formatMonthYear(date: Date, language: Language = currentLanguage): string {
  if (language === "ja") return `${date.getFullYear()}年${date.getMonth() + 1}月`;
  return formatter("en", { month: "long", year: "numeric" }).format(date);
}

/** The whole date for assistive technology: "2026年5月30日土曜日" / "Saturday, May 30, 2026". */
export function formatFullDate(date: Date, language: Language = currentLanguage): string {
  return formatter(language, { dateStyle: "full" }).format(date);
}

/** Hour (not padded), ":" and two-digit minutes: "9:05". */
export function formatClock(date: Date): string {
  return `${date.getHours()}:${String(date.getMinutes()).padStart(2, "0")}`;
}

/** Calendar column headers, Sunday first. */
export function weekdayHeaders(language: Language = currentLanguage): string[] {
  return language === "ja"
    ? ["日", "月", "火", "水", "木", "金", "土"]
    : ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];
}

export interface QuickPick {
  label: MessageKey;
  /** Local midnight of the picked day; null for "no date". */
  date: Date | null;
  hint: string;
}

/**
 * Tomorrow; later this week (Sunday to Tuesday: Wednesday); this weekend (Sunday
 * to Thursday: the coming Saturday); next week (the next Monday); no date. A
 * pick whose day equals an earlier pick's is left out.
 */
export function quickPicks(now: Date, language: Language = currentLanguage): QuickPick[] {
  const today = localDayOf(now);
  if (today === null) return [{ label: "date.no_date", date: null, hint: "" }];
  const weekday = weekdaySundayFirst(today);
  const candidates: Array<[MessageKey, number, boolean]> = [["date.tomorrow", today + 1, false]];
  if (weekday <= 2) candidates.push(["date.later_this_week", today + 3 - weekday, false]);
  if (weekday <= 4) candidates.push(["date.this_weekend", today + 6 - weekday, false]);
  candidates.push(["date.next_week", today + ((8 - weekday) % 7 || 7), true]);
  const picks: QuickPick[] = [];
  const seen = new Set<number>();
  for (const [label, day, withDate] of candidates) {
    if (seen.has(day)) continue;
    seen.add(day);
    const date = localDate(day);
    const weekdayText = formatWeekdayShort(date, language);
    picks.push({ label, date, hint: withDate ? `${weekdayText} ${formatMonthDay(date, language)}` : weekdayText });
  }
  picks.push({ label: "date.no_date", date: null, hint: "" });
  return picks;
}
