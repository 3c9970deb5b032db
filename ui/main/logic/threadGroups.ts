// Date groups of the thread list ("Today", "Yesterday", "3 weeks ago", …).

export type GroupLanguage = "en" | "ja";

export interface DateGroup {
  key: string;
  label: string;
}

const DAY_MS = 86_400_000;

/** Whole days between local midnight of `then`'s day and local midnight of `now`'s day, never below 0. */
export function calendarDaysBetween(then: Date, now: Date): number {
  const a = Date.UTC(then.getFullYear(), then.getMonth(), then.getDate());
  const b = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.max(0, Math.round((b - a) / DAY_MS));
}

function plural(n: number, unit: string): string {
  return `${n} ${unit}${n === 1 ? "" : "s"} ago`;
}

function yearLabel(y: number, lang: GroupLanguage): string {
  return lang === "ja" ? `${y}年前` : plural(y, "year");
}

/** The group of a thread last updated at `updatedAt` (ISO 8601), seen at `now`. */
export function dateGroup(updatedAt: string, now: Date, lang: GroupLanguage): DateGroup {
  const time = Date.parse(updatedAt);
  if (updatedAt === "" || Number.isNaN(time)) {
    return { key: "unknown", label: lang === "ja" ? "日時不明" : "Unknown date" };
  }
  const d = calendarDaysBetween(new Date(time), now);
  const ja = lang === "ja";
  if (d === 0) return { key: "day-0", label: ja ? "今日" : "Today" };
  if (d === 1) return { key: "day-1", label: ja ? "昨日" : "Yesterday" };
  if (d <= 6) return { key: `day-${d}`, label: ja ? `${d}日前` : `${d} days ago` };
  if (d <= 27) {
    const w = Math.floor(d / 7);
    return { key: `week-${w}`, label: ja ? `${w}週間前` : plural(w, "week") };
  }
  if (d <= 364) {
    const m = Math.max(1, Math.floor(d / 30));
    const label = m < 12 ? (ja ? `${m}か月前` : plural(m, "month")) : yearLabel(1, lang);
    return { key: `month-${m}`, label };
  }
  const y = Math.max(1, Math.floor(d / 365));
  return { key: `year-${y}`, label: yearLabel(y, lang) };
}

export interface ThreadGroup<T> extends DateGroup {
  threads: T[];
}

/** Groups in the order their first thread appears; threads keep the list's order within a group. */
export function groupThreadsByDate<T extends { updated_at: string }>(
  threads: readonly T[],
  now: Date,
  lang: GroupLanguage,
): ThreadGroup<T>[] {
  const groups = new Map<string, ThreadGroup<T>>();
  for (const thread of threads) {
    const g = dateGroup(thread.updated_at, now, lang);
    let group = groups.get(g.key);
    if (!group) {
      group = { ...g, threads: [] };
      groups.set(g.key, group);
    }
    group.threads.push(thread);
  }
  return [...groups.values()];
}
