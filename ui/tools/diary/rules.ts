// Pure rules of the diary view: calendar dates, ISO weeks, which reviews go
// with the selected day and month, their labels, the detail to show, and the
// icon's kind and colours chosen from an entry's text.
import type { DiaryContent, DiaryEntry, DiaryReview } from "../../core/api/types";

/** A shown month: its year and its month number 1..12. */
export interface MonthRef {
  year: number;
  month: number;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** The local calendar day "YYYY-MM-DD" of a moment. */
export function localDateKey(at: Date): string {
  return `${pad(at.getFullYear(), 4)}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

/** Year, month and day of "YYYY-MM-DD", or null when it is not a real date. */
export function parseDateKey(text: string | null | undefined): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? "");
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** The latest valid date among the entries, whatever order they come in; null when none. */
export function newestEntryDate(entries: readonly { date?: string }[]): string | null {
  let newest: string | null = null;
  for (const e of entries) if (parseDateKey(e.date) && (newest === null || e.date! > newest)) newest = e.date!;
  return newest;
}

/** The month a date falls in, or today's month when there is no valid date. */
export function monthOf(date: string | null | undefined, today: string): MonthRef {
  const d = parseDateKey(date) ?? parseDateKey(today);
  return d ? { year: d.year, month: d.month } : { year: 1970, month: 1 };
}

/** The month `delta` months from `m`, wrapping the year. */
export function shiftMonth(m: MonthRef, delta: number): MonthRef {
  const index = m.year * 12 + (m.month - 1) + delta;
  return { year: Math.floor(index / 12), month: (((index % 12) + 12) % 12) + 1 };
}

/** "YYYY-MM". */
export function monthKey(m: MonthRef): string {
  return `${pad(m.year, 4)}-${pad(m.month)}`;
}

/** ISO 8601 week of a date as "YYYY-Www"; the Thursday of the date's week decides the year. */
export function isoWeekKey(date: string): string | null {
  const d = parseDateKey(date);
  if (!d) return null;
  const at = Date.UTC(d.year, d.month - 1, d.day);
  const weekday = (new Date(at).getUTCDay() + 6) % 7; // Monday 0
  const thursday = new Date(at + (3 - weekday) * 86_400_000);
  const year = thursday.getUTCFullYear();
  const week = Math.floor((thursday.getTime() - Date.UTC(year, 0, 1)) / (7 * 86_400_000)) + 1;
  return `${pad(year, 4)}-W${pad(week)}`;
}

/** The month grid: blank cells before the first day (Sunday first), then each day's date. */
export function calendarGrid(m: MonthRef): { blanks: number; days: string[] } {
  const blanks = new Date(Date.UTC(m.year, m.month - 1, 1)).getUTCDay();
  const days: string[] = [];
  for (let day = 1; day <= daysInMonth(m.year, m.month); day++) days.push(`${monthKey(m)}-${pad(day)}`);
  return { blanks, days };
}

/** Week reviews of the selected date's ISO week and month reviews of the shown month. */
export function matchingReviews(reviews: DiaryReview[], selectedDate: string | null, shown: MonthRef): DiaryReview[] {
  const week = selectedDate ? isoWeekKey(selectedDate) : null;
  const month = monthKey(shown);
  return reviews.filter((r) => (r.period === "week" && week !== null && r.key === week) || (r.period === "month" && r.key === month));
}

/** Identity of a review within the lists. */
export function reviewId(r: DiaryReview): string {
  return `${r.period ?? ""}:${r.key ?? ""}`;
}

const SHORT_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/**
 * "Dec week 5" / "12月第5週" for a week review (named from the selected date,
 * else the review's first day, else the shown month's first day); "Dec" /
 * "12月" for a month review (named from its key, else the shown month).
 */
export function reviewLabel(r: DiaryReview, selectedDate: string | null, shown: MonthRef, language: "ja" | "en"): string {
  if (r.period === "week") {
    const d = parseDateKey(selectedDate) ?? parseDateKey(r.range?.start) ?? { ...shown, day: 1 };
    const n = Math.max(1, Math.ceil(d.day / 7));
    return language === "ja" ? `${d.month}月第${n}週` : `${SHORT_MONTHS[d.month - 1]} week ${n}`;
  }
  const m = /^(\d{4})-(\d{2})$/.exec(r.key ?? "");
  const month = m && Number(m[2]) >= 1 && Number(m[2]) <= 12 ? Number(m[2]) : shown.month;
  return language === "ja" ? `${month}月` : SHORT_MONTHS[month - 1];
}

/** The dates shown under a review: "start – end" when both ends are known, else its key. */
export function reviewDates(r: DiaryReview): string {
  return r.range?.start && r.range?.end ? `${r.range.start} – ${r.range.end}` : (r.key ?? "");
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string" && x !== "") : []);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** What the detail shows: a review, or the entry of the selected day. */
export type DetailContent =
  | { kind: "review"; review: DiaryReview }
  | { kind: "entry"; entry: DiaryEntry }
  | { kind: "none" }
  | { kind: "empty" };

/**
 * The selected review; else the full entry read for the selected date (when
 * its date matches); else the list entry of that date, whose summary stands
 * in as the only point when it has no points.
 */
export function detailContent(input: {
  entries: DiaryEntry[];
  reviews: DiaryReview[];
  selectedDate: string | null;
  selectedReview: DiaryReview | null;
  fullEntry: DiaryEntry | null;
}): DetailContent {
  if (input.entries.length === 0 && input.reviews.length === 0) return { kind: "empty" };
  if (input.selectedReview) return { kind: "review", review: input.selectedReview };
  const date = input.selectedDate;
  if (!date) return { kind: "none" };
  if (input.fullEntry && input.fullEntry.date === date) return { kind: "entry", entry: input.fullEntry };
  const listed = input.entries.find((e) => e.date === date);
  if (!listed) return { kind: "none" };
  const points = strings(listed.points);
  if (points.length === 0 && text(listed.summary) !== "") return { kind: "entry", entry: { ...listed, points: [text(listed.summary)] } };
  return { kind: "entry", entry: listed };
}

/** The body of a detail: its points as a list, or else the lead, the story's paragraphs and the sections. */
export function detailBody(c: DiaryContent): {
  points: string[];
  lead: string;
  paragraphs: string[];
  insights: string[];
  highlights: string[];
  tomorrow: string[];
} {
  const points = strings(c.points);
  if (points.length > 0) return { points, lead: "", paragraphs: [], insights: [], highlights: [], tomorrow: [] };
  return {
    points: [],
    lead: text(c.summary),
    paragraphs: text(c.story)
      .split(/\n[ \t]*\n/)
      .map((p) => p.trim())
      .filter((p) => p !== ""),
    insights: strings(c.insights),
    highlights: strings(c.highlights),
    tomorrow: strings(c.tomorrow),
  };
}

// --- icons ---

export type IconKind =
  | "health" | "food" | "agent" | "work" | "film" | "loop" | "chart" | "factory" | "tools" | "game"
  | "target" | "lab" | "money" | "people" | "growth" | "idea" | "calendar" | "puzzle" | "code" | "writing";

interface KindRule {
  kind: IconKind;
  emoji: string[];
  words: string[];
  hue: number;
}

export const ICON_KINDS: readonly KindRule[] = [
  { kind: "health", emoji: ["💪", "🏃", "😴", "🩺", "❤️", "💚"], words: ["健康", "体調", "睡眠", "運動", "腕立て", "減量", "筋トレ", "疲れ"], hue: 150 },
  { kind: "food", emoji: ["🍚", "🍱", "🥗", "🍜", "☕", "🍽️"], words: ["食事", "料理", "レシピ", "栄養", "カロリー", "食べ"], hue: 29 },
  { kind: "agent", emoji: ["🤖"], words: ["ai", "agent", "エージェント", "自動化", "モデル", "codex", "claude"], hue: 188 },
  { kind: "work", emoji: ["💼"], words: ["仕事", "案件", "提案", "営業", "商品", "売り方", "事業", "ビジネス"], hue: 39 },
  { kind: "film", emoji: ["🎬", "🎥", "📺"], words: ["動画", "映画", "youtube", "台本", "撮影", "編集"], hue: 272 },
  { kind: "loop", emoji: ["🔁", "🔄"], words: ["運用", "ループ", "繰り返", "継続", "見直し", "改善", "習慣"], hue: 163 },
  { kind: "chart", emoji: ["📊", "📈"], words: ["分析", "数字", "指標", "グラフ", "kpi", "データ"], hue: 204 },
  { kind: "factory", emoji: ["🏭"], words: ["制作", "生産", "構築", "ワークフロー", "仕組み", "プロセス"], hue: 37 },
  { kind: "tools", emoji: ["🛠️", "🔧", "⚙️"], words: ["開発", "実装", "修正", "コード", "デバッグ", "設計"], hue: 35 },
  { kind: "game", emoji: ["🎮"], words: ["ゲーム", "プレイ", "余暇"], hue: 328 },
  { kind: "target", emoji: ["🎯"], words: ["目標", "狙い", "フォーカス", "優先", "決め"], hue: 12 },
  { kind: "lab", emoji: ["🧪"], words: ["実験", "検証", "テスト", "仮説"], hue: 173 },
  { kind: "money", emoji: ["💰", "💳", "🧾"], words: ["お金", "売上", "価格", "stripe", "課金", "サブスク", "収益"], hue: 94 },
  { kind: "people", emoji: ["👥", "🙋", "🗣️"], words: ["チーム", "ユーザー", "顧客", "会話", "誰"], hue: 199 },
  { kind: "growth", emoji: ["🌱", "📚"], words: ["成長", "学習", "勉強", "英語", "読書"], hue: 118 },
  { kind: "idea", emoji: ["💡", "✨"], words: ["アイデア", "企画", "学び", "気づき", "発想"], hue: 47 },
  { kind: "calendar", emoji: ["🗓️", "📅"], words: ["week:", "month:", "週", "月", "予定", "スケジュール"], hue: 146 },
  { kind: "puzzle", emoji: ["🧩"], words: ["整理", "文脈", "統合", "つなが", "組み立て", "理解", "磨き"], hue: 142 },
  { kind: "code", emoji: ["💻"], words: ["typescript", "react", "solid", "api", "cli"], hue: 218 },
];

const WRITING = { kind: "writing" as IconKind, hue: 220 };

/** The seed text of an entry's or a review's icon. */
export function iconSeed(item: DiaryContent & { date?: string; period?: string; key?: string }, isReview: boolean): string {
  const head = isReview ? `${text(item.period) || "review"}:${text(item.key)}` : text(item.date) || "diary";
  const points = strings(item.points).slice(0, 3).join("/");
  return [head, text(item.emoji), text(item.title), text(item.summary), points].filter((p) => p !== "").join("|");
}

/**
 * The kind with the highest score (6 for each of its emoji the seed contains,
 * 2 for each of its words the lower-cased seed contains); an earlier kind
 * keeps a tie; "writing" when none scores.
 */
export function iconKind(seed: string): { kind: IconKind; hue: number } {
  const lower = seed.toLowerCase();
  let best: { kind: IconKind; hue: number } = WRITING;
  let bestScore = 0;
  for (const rule of ICON_KINDS) {
    let score = 0;
    for (const e of rule.emoji) if (seed.includes(e)) score += 6;
    for (const w of rule.words) if (lower.includes(w.toLowerCase())) score += 2;
    if (score > bestScore) {
      best = { kind: rule.kind, hue: rule.hue };
      bestScore = score;
    }
  }
  return best;
}

export interface IconColours {
  primary: string;
  secondary: string;
  deep: string;
  veil: string;
}

export function iconColours(hue: number): IconColours {
  return {
    primary: `hsl(${hue} 56% 61%)`,
    secondary: `hsl(${(hue + 24) % 360} 50% 66%)`,
    deep: `hsl(${hue} 48% 43%)`,
    veil: `hsl(${hue} 70% 58% / 0.18)`,
  };
}
