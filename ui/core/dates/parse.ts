// Recognisers for what people type: a repeat phrase anywhere in a to-do's text
// ("毎週木曜 ゴミ出し", "report every Thursday") and a whole-text date phrase
// ("明日", "5/30", "thu"). Japanese and English are accepted whatever the
// interface language. Every number is range-checked before it is used, and
// every pattern runs in time linear in the text, so no typed text can stall
// the composer.
import {
  clampedDayInMonth,
  civilOf,
  daysInMonth,
  localDate,
  localDayOf,
  weekdayMondayFirst,
} from "./calendar";
import { RULE_LIMITS, WEEKDAY_CHARS, WEEKDAY_CODES, type RecurrenceRule } from "./rule";

export interface RecurrenceMatch {
  /** The rule found, or null. */
  rule: RecurrenceRule | null;
  /** The text without the phrase, blanks tidied; the input itself when nothing was found. */
  clean: string;
  /** The phrase's span in the input (end exclusive), or -1. */
  start: number;
  end: number;
}

/** Full-width digits to ASCII; one character each, so positions are kept. */
export function normaliseDigits(text: string): string {
  return text.replace(/[０-９]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0));
}

// ---- building blocks -------------------------------------------------------

const DAYCH = "[月火水木金土日]";
const SEP = "[・、,，/／]";
/** A number starting a run of digits (never from the middle of one). */
const NUM = "(?<!\\d)(\\d+)";
/**
 * What may follow a weekday character written without 曜: the end, a blank,
 * punctuation, another weekday, Latin text, katakana or a particle. So
 * 毎週月・木 and 毎週月水金にジム name weekdays, but 毎週水やり (watering) and
 * 毎週日報 (a weekly report) do not.
 */
const BARE_DAY_FOLLOW =
  "(?=$|[\\s・、,，/／。．.!！?？:：;；()（）「」『』]|[月火水木金土日]|[\\x21-\\x7e]|[\\u30a0-\\u30ff]|[にはとのもで])";
const DAY_UNIT = `${DAYCH}(?:曜日|曜|${BARE_DAY_FOLLOW})`;
const DAYS = `${DAY_UNIT}(?:${SEP}?${DAY_UNIT})*`;
const DAY_WITH_YOUBI = `${DAYCH}(?:曜日|曜)`;
/** What ends a bare number after 毎月 or 隔月 (so 毎月1回 is not "the 1st"). */
const NUMBER_END = "(?=$|[\\s・、,，/／。．.!！?？])";
const UNTIL = "(?!\\s*(?:まで|迄))";
/** English words match whole words only. */
const W0 = "(?<![a-z])";
const W1 = "(?![a-z])";
const EN_DAY =
  "(?:mon(?:days?)?|tue(?:s(?:days?)?)?|wed(?:nesdays?)?|thu(?:r(?:s(?:days?)?)?)?|fri(?:days?)?|sat(?:urdays?)?|sun(?:days?)?)(?![a-z])";

const WEEKDAYS_RULE = "weekly:MON,TUE,WED,THU,FRI";
const WEEKENDS_RULE = "weekly:SAT,SUN";

/** Codes of a weekday-character group: 曜/曜日 dropped, repeats dropped, Monday first. */
function japaneseDays(group: string): string {
  const found = new Set<number>();
  for (const char of group.replace(/曜日?/g, "")) {
    const index = WEEKDAY_CHARS.indexOf(char as (typeof WEEKDAY_CHARS)[number]);
    if (index >= 0) found.add(index);
  }
  return [...found]
    .sort((a, b) => a - b)
    .map((i) => WEEKDAY_CODES[i])
    .join(",");
}

function englishDays(group: string): string {
  const found = new Set<number>();
  for (const word of group.toLowerCase().match(/[a-z]+/g) ?? []) {
    const index = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"].indexOf(word.slice(0, 3));
    if (index >= 0) found.add(index);
  }
  return [...found]
    .sort((a, b) => a - b)
    .map((i) => WEEKDAY_CODES[i])
    .join(",");
}

interface Today {
  weekday: string;
  day: number;
  month: number;
}

function withInterval(frequency: string, n: number): string {
  return n === 1 ? frequency : `${frequency}/${n}`;
}

/** A count from the text within 1…max, or null. */
function count(text: string | undefined, max: number): number | null {
  if (text === undefined || text.length > 6) return null;
  const n = Number(text);
  return n >= 1 && n <= max ? n : null;
}

/**
 * "1日おき" means every other day in Japanese (one day left out between), so
 * おき after 1 doubles the interval. Larger numbers keep their everyday
 * reading (2週間おき: every two weeks).
 */
function okiInterval(n: number, unit: string): number {
  return n === 1 && unit === "おき" ? 2 : n;
}

type Reader = (m: RegExpExecArray, today: Today) => RecurrenceRule | null;

const rx = (source: string) => new RegExp(source, "giu");

/** The patterns, tried in order; the first that matches (with numbers in range) wins. */
const PATTERNS: ReadonlyArray<[RegExp, Reader]> = [
  // 1. weekdays
  [rx(`毎?平日|${W0}every\\s+weekdays?${W1}|${W0}weekdays?${W1}`), () => WEEKDAYS_RULE],
  // 2. weekends; 今週末 / 来週末 / 週末まで are one weekend, not a repeat
  [rx(`毎週末|(?<![今来先翌前再])週末${UNTIL}|${W0}every\\s+weekends?${W1}|${W0}weekends?${W1}`), () => WEEKENDS_RULE],
  // 3. 隔週 with optional days
  [rx(`隔週\\s*(${DAYS})?`), (m, today) => `weekly/2:${m[1] ? japaneseDays(m[1]) : today.weekday}`],
  // 4. 隔日
  [rx("隔日"), () => "daily/2"],
  // 5. 隔月 with an optional day
  [
    rx(`隔月\\s*(?:${NUM}\\s*日|${NUM}${NUMBER_END})?`),
    (m, today) => {
      const text = m[1] ?? m[2];
      const day = text === undefined ? today.day : count(text, RULE_LIMITS.monthDay);
      return day === null ? null : `monthly/2:${day}`;
    },
  ],
  // 6. every n months, optionally on a day or the month end
  [
    rx(`${NUM}\\s*(?:ヶ|ヵ|カ|か|ケ|箇)月\\s*(ごと|おき|毎)(?:\\s*(?:の\\s*)?(?:(月末)|${NUM}\\s*日))?`),
    (m, today) => {
      const n = count(m[1], RULE_LIMITS.monthly);
      const day = m[3] ? "end" : m[4] === undefined ? today.day : count(m[4], RULE_LIMITS.monthDay);
      if (n === null || day === null) return null;
      return `${withInterval("monthly", okiInterval(n, m[2]))}:${day}`;
    },
  ],
  // 7. every n weeks, optional days
  [
    rx(`${NUM}\\s*週間?\\s*(ごと|おき|毎)\\s*(?:の\\s*)?(${DAYS})?`),
    (m, today) => {
      const n = count(m[1], RULE_LIMITS.weekly);
      if (n === null) return null;
      return `${withInterval("weekly", okiInterval(n, m[2]))}:${m[3] ? japaneseDays(m[3]) : today.weekday}`;
    },
  ],
  // 8. every n days
  [
    rx(`${NUM}\\s*日\\s*(ごと|おき|毎)`),
    (m) => {
      const n = count(m[1], RULE_LIMITS.daily);
      return n === null ? null : withInterval("daily", okiInterval(n, m[2]));
    },
  ],
  // 9. yearly, optional month and day (a month without its day is not guessed)
  [
    rx(`毎年\\s*(?:${NUM}\\s*月\\s*${NUM}\\s*日|(?!\\s*\\d+\\s*月))`),
    (m, today) => {
      if (m[1] === undefined) return `yearly:${pad(today.month)}-${pad(today.day)}`;
      const month = count(m[1], 12);
      if (month === null) return null;
      const day = count(m[2], daysInMonth(2000, month));
      return day === null ? null : `yearly:${pad(month)}-${pad(day)}`;
    },
  ],
  // 毎 + weekday with 曜: 毎日曜 is every Sunday, 毎月曜 every Monday.
  [rx(`毎(${DAY_WITH_YOUBI}(?:${SEP}?${DAY_UNIT})*)`), (m) => `weekly:${japaneseDays(m[1])}`],
  // 10. month end; 今月末 / 来月末 / 月末まで(に) are one date, not a repeat
  [rx(`毎月末|毎月最終日|(?:毎月)?(?<![今来先翌前再])月末${UNTIL}`), () => "monthly:end"],
  // 11. monthly, optional day
  [
    rx(`毎月\\s*(?:${NUM}\\s*日|${NUM}${NUMBER_END})?`),
    (m, today) => {
      const text = m[1] ?? m[2];
      const day = text === undefined ? today.day : count(text, RULE_LIMITS.monthDay);
      return day === null ? null : `monthly:${day}`;
    },
  ],
  // 12. 毎週 + days
  [rx(`毎週\\s*(${DAYS})`), (m) => `weekly:${japaneseDays(m[1])}`],
  // 13. 月曜・木曜ごと
  [
    rx(`(?<!曜日?[\\s・、,，/／]{0,4})(${DAY_WITH_YOUBI}(?:\\s*(?:${SEP}\\s*)?${DAY_WITH_YOUBI})*)\\s*(?:ごと|おき)`),
    (m) => `weekly:${japaneseDays(m[1])}`,
  ],
  // 14. 毎週 alone
  [rx("毎週"), (_m, today) => `weekly:${today.weekday}`],
  // 15. daily
  [rx(`毎日|まいにち|${W0}every\\s*day${W1}|${W0}daily${W1}|毎朝|毎晩|毎夜`), () => "daily"],
  // 16. every + weekday names ("every Thursday", "every mon, fri", "every Tue and Thu")
  [
    rx(`${W0}every\\s+(${EN_DAY}(?:\\s*(?:,|/|&|\\band\\b)\\s*${EN_DAY})*)`),
    (m) => `weekly:${englishDays(m[1])}`,
  ],
  // every n days / every other day
  [
    rx(`${W0}every\\s+(?:other\\s+day|${NUM}\\s*days?)${W1}`),
    (m) => {
      if (m[1] === undefined) return "daily/2";
      const n = count(m[1], RULE_LIMITS.daily);
      return n === null ? null : withInterval("daily", n);
    },
  ],
  // every week / every n weeks / every other week
  [
    rx(`${W0}every\\s+(?:(other)\\s+week|${NUM}\\s*weeks?|week)${W1}`),
    (m, today) => {
      const n = m[1] ? 2 : m[2] === undefined ? 1 : count(m[2], RULE_LIMITS.weekly);
      return n === null ? null : `${withInterval("weekly", n)}:${today.weekday}`;
    },
  ],
  // every month / every n months / every other month
  [
    rx(`${W0}every\\s+(?:(other)\\s+month|${NUM}\\s*months?|month)${W1}`),
    (m, today) => {
      const n = m[1] ? 2 : m[2] === undefined ? 1 : count(m[2], RULE_LIMITS.monthly);
      return n === null ? null : `${withInterval("monthly", n)}:${today.day}`;
    },
  ],
  // every year
  [rx(`${W0}every\\s+year${W1}`), (_m, today) => `yearly:${pad(today.month)}-${pad(today.day)}`],
];

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

const EDGE = /[\s・、,，/／]/;

/** The text with a span removed, runs of blanks made one space, blanks and separators trimmed from both ends. */
function cleanAround(text: string, start: number, end: number): string {
  const joined = (text.slice(0, start) + text.slice(end)).replace(/\s{2,}/g, " ");
  // Trimmed by scanning: an end-anchored pattern would retry every run of separators.
  let from = 0;
  let to = joined.length;
  while (from < to && EDGE.test(joined[from])) from++;
  while (to > from && EDGE.test(joined[to - 1])) to--;
  return joined.slice(from, to);
}

/** Finds the first repeat phrase in `text` (see the pattern list for the order). */
export function parseRecurrence(text: string, now: Date = new Date()): RecurrenceMatch {
  const none: RecurrenceMatch = { rule: null, clean: text, start: -1, end: -1 };
  const todayNumber = localDayOf(now);
  if (todayNumber === null || text === "") return none;
  const civil = civilOf(todayNumber);
  const today: Today = {
    weekday: WEEKDAY_CODES[weekdayMondayFirst(todayNumber)],
    day: civil.day,
    month: civil.month,
  };
  const normal = normaliseDigits(text);
  for (const [pattern, read] of PATTERNS) {
    pattern.lastIndex = 0;
    for (let m = pattern.exec(normal); m; m = pattern.exec(normal)) {
      if (m[0] === "") {
        pattern.lastIndex++;
        continue;
      }
      const rule = read(m, today);
      if (rule === null) continue;
      const start = m.index;
      const end = start + m[0].length;
      return { rule, clean: cleanAround(text, start, end), start, end };
    }
  }
  return none;
}

// ---- single date phrases ---------------------------------------------------

const RELATIVE_DAYS: ReadonlyArray<[RegExp, number]> = [
  [/^(?:今日|きょう|today)$/i, 0],
  [/^(?:明日|あした|あす|tomorrow)$/i, 1],
  [/^(?:明後日|あさって)$/, 2],
  [/^(?:明々後日|明明後日|しあさって)$/, 3],
];

/** The first day from `today` on (today included) with a Monday-first weekday. */
function comingWeekday(today: number, weekday: number): number {
  return today + ((weekday - weekdayMondayFirst(today) + 7) % 7);
}

/**
 * A date (local midnight) for a text that is wholly one date phrase: today,
 * tomorrow, a weekday, month and day (5/30, 5月30日), a day of the month
 * (30日). Null for anything else.
 */
export function parseDatePhrase(text: string, now: Date = new Date()): Date | null {
  const phrase = normaliseDigits(text).trim();
  const today = localDayOf(now);
  if (phrase === "" || today === null || phrase.length > 40) return null;
  for (const [pattern, offset] of RELATIVE_DAYS) {
    if (pattern.test(phrase)) return localDate(today + offset);
  }
  const japanese = /^([月火水木金土日])(?:曜)?(?:日)?$/u.exec(phrase);
  if (japanese) {
    return localDate(comingWeekday(today, WEEKDAY_CHARS.indexOf(japanese[1] as (typeof WEEKDAY_CHARS)[number])));
  }
  if (new RegExp(`^${EN_DAY}$`, "i").test(phrase)) {
    const index = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"].indexOf(phrase.slice(0, 3).toLowerCase());
    return localDate(comingWeekday(today, index));
  }
  const { year, month } = civilOf(today);
  const monthDay = /^(\d{1,2})\s*[月/／-]\s*(\d{1,2})\s*日?$/.exec(phrase);
  if (monthDay) {
    const m = Number(monthDay[1]);
    const d = Number(monthDay[2]);
    if (m < 1 || m > 12 || d < 1 || d > 31) return null;
    const thisYear = clampedDayInMonth(year, m, 0, d);
    return localDate(thisYear >= today ? thisYear : clampedDayInMonth(year + 1, m, 0, d));
  }
  const dayOnly = /^(\d{1,2})\s*日$/.exec(phrase);
  if (dayOnly) {
    const d = Number(dayOnly[1]);
    if (d < 1 || d > 31) return null;
    for (let k = 0; k <= 12; k++) {
      const candidate = clampedDayInMonth(year, month, k, d);
      if (candidate >= today) return localDate(candidate);
    }
  }
  return null;
}
