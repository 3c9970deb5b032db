// "3 minutes ago" style wording of a point in time, in a given language.
import type { Language } from "./language";

/** A point in time: an ISO text (or anything `Date` parses), milliseconds or a Date. */
export type TimeInput = string | number | Date | null | undefined;

const MINUTE_MS = 60_000;
const MINUTES_PER_DAY = 1_440;
const MINUTES_PER_WEEK = 10_080;

interface Formatters {
  relative: Intl.RelativeTimeFormat;
  date: Intl.DateTimeFormat;
}

const formatterCache = new Map<Language, Formatters>();

function formattersFor(language: Language): Formatters {
  let formatters = formatterCache.get(language);
  if (!formatters) {
    formatters = {
      relative: new Intl.RelativeTimeFormat(language, { numeric: "auto" }),
      date: new Intl.DateTimeFormat(language, { dateStyle: "short" }),
    };
    formatterCache.set(language, formatters);
  }
  return formatters;
}

function toMillis(value: TimeInput): number {
  if (value instanceof Date) return value.getTime();
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return new Date(value).getTime();
  return Number.NaN;
}

/**
 * The age of `timestamp` measured at `now`: the zero-minute phrase below a
 * minute (also for moments in the future), then whole minutes, hours and
 * days ago, and the short date from seven days on. Empty or unparsable
 * input gives "".
 */
export function relativeTimeIn(language: Language, timestamp: TimeInput, now: number | Date = Date.now()): string {
  const then = toMillis(timestamp);
  const reference = toMillis(now);
  if (!Number.isFinite(then) || !Number.isFinite(reference)) return "";
  const { relative, date } = formattersFor(language);
  const minutes = Math.floor((reference - then) / MINUTE_MS);
  if (minutes < 1) return relative.format(0, "minute");
  if (minutes < 60) return relative.format(-minutes, "minute");
  if (minutes < MINUTES_PER_DAY) return relative.format(-Math.floor(minutes / 60), "hour");
  if (minutes < MINUTES_PER_WEEK) return relative.format(-Math.floor(minutes / MINUTES_PER_DAY), "day");
  return date.format(then);
}
