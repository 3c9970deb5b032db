// The age shown beside conversations and search hits.

import type { Language } from "../../core/i18n";
import { relativeTimeIn, type TimeInput } from "../../core/i18n/relativeTime";

const WEEK_MS = 7 * 24 * 60 * 60 * 1000;
const dateFormats = new Map<Language, Intl.DateTimeFormat>();

function toMillis(value: TimeInput): number {
  if (value instanceof Date) return value.getTime();
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return new Date(value).getTime();
  return Number.NaN;
}

/**
 * "3 minutes ago" … "6 days ago" in `language`; from a week on, the date in the
 * platform's default form for that language (no pattern of our own).
 */
export function listTimeIn(language: Language, timestamp: TimeInput, now: number | Date = Date.now()): string {
  const then = toMillis(timestamp);
  const reference = toMillis(now);
  if (!Number.isFinite(then) || !Number.isFinite(reference)) return "";
  if (reference - then < WEEK_MS) return relativeTimeIn(language, then, reference);
  let format = dateFormats.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language);
    dateFormats.set(language, format);
  }
  return format.format(then);
}

/**
 * When a last known list was read: the 24-hour time on the same day, else the
 * short date with that time.
 */
export function lastKnownTimeIn(language: Language, at: number, now: number = Date.now()): string {
  const then = new Date(at);
  const today = new Date(now);
  const sameDay =
    then.getFullYear() === today.getFullYear() && then.getMonth() === today.getMonth() && then.getDate() === today.getDate();
  return then.toLocaleString(language, sameDay ? { hour: "2-digit", minute: "2-digit", hourCycle: "h23" } : { dateStyle: "short", timeStyle: "short", hourCycle: "h23" });
}
