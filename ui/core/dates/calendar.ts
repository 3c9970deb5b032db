// Calendar arithmetic on local dates. A day is handled as a day number (days
// since 1970-01-01 on the proleptic Gregorian calendar), so adding days or
// months never goes through fixed 24-hour steps and a change of daylight
// saving time cannot move a date to the wrong day.

/** A calendar date without a time of day; `month` is 1–12. */
export interface CivilDate {
  year: number;
  month: number;
  day: number;
}

const MS_PER_DAY = 86_400_000;

/** Day number of a calendar date; months and days outside their range roll over. */
export function dayNumber(year: number, month: number, day: number): number {
  const t = new Date(0);
  t.setUTCFullYear(year, month - 1, day);
  return Math.floor(t.getTime() / MS_PER_DAY);
}

export function civilOf(day: number): CivilDate {
  const t = new Date(day * MS_PER_DAY);
  return { year: t.getUTCFullYear(), month: t.getUTCMonth() + 1, day: t.getUTCDate() };
}

/** Weekday of a day number, Monday first (Monday 0 … Sunday 6). */
export function weekdayMondayFirst(day: number): number {
  return (((day + 3) % 7) + 7) % 7; // 1970-01-01 was a Thursday
}

/** Weekday of a day number, Sunday first (Sunday 0 … Saturday 6). */
export function weekdaySundayFirst(day: number): number {
  return (weekdayMondayFirst(day) + 1) % 7;
}

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

export function daysInMonth(year: number, month: number): number {
  if (month === 2) return isLeapYear(year) ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** Day number of `day` in the month `offset` months after year/month, clamped to that month's length. */
export function clampedDayInMonth(year: number, month: number, offset: number, day: number): number {
  const index = year * 12 + (month - 1) + offset;
  const y = Math.floor(index / 12);
  const m = index - y * 12 + 1;
  return dayNumber(y, m, Math.min(day, daysInMonth(y, m)));
}

/** The local calendar day of a moment, or null for an invalid date. */
export function localDayOf(moment: Date): number | null {
  const time = moment.getTime();
  if (!Number.isFinite(time)) return null;
  return dayNumber(moment.getFullYear(), moment.getMonth() + 1, moment.getDate());
}

/** The start of a local calendar day (its first existing moment) as a Date. */
export function localDate(day: number, hours = 0, minutes = 0): Date {
  const { year, month, day: d } = civilOf(day);
  const result = new Date(2000, 0, 1, hours, minutes, 0, 0);
  result.setFullYear(year, month - 1, d);
  return result;
}

/** "YYYY-MM-DD" of a day number. */
export function isoDay(day: number): string {
  const { year, month, day: d } = civilOf(day);
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
}

/** The day number of a "YYYY-MM-DD" text, or null. */
export function parseIsoDay(text: string): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return dayNumber(year, month, day);
}
