// The to-do list's rules: which filter a to-do belongs to, the counts, the
// Scheduled list's groups and order, the fields a typed line becomes, and the
// labels of dates. No signals and no requests here.
import type { AgentTask, Connection, Todo } from "../../core/api/types";
import type { NewTodoFields } from "../../core/api/todos";
// The date modules one by one, so the rules never load the picker's view.
import { localDate, localDayOf } from "../../core/dates/calendar";
import { formatClock, formatMonthDay, formatWeekdayShort } from "../../core/dates/labels";
import { parseRecurrence } from "../../core/dates/parse";
import { atNoon, firstDueIso, isDateOnly } from "../../core/dates/rule";
import type { Language } from "../../core/i18n";

export type TodoFilter = "upcoming" | "undated" | "done";
export type TodoBucket = "done" | "overdue" | "today" | "later" | "undated";

/** The due moment in milliseconds, or null when absent or unreadable. */
export function dueTime(todo: Todo): number | null {
  if (typeof todo.due !== "string" || todo.due.trim() === "") return null;
  const ms = Date.parse(todo.due);
  return Number.isFinite(ms) ? ms : null;
}

export function isOpen(todo: Todo): boolean {
  return todo.status !== "done";
}

/** Local midnight of `now`'s day and the first moment of the next day. */
function todayBounds(now: Date): { start: number; next: number } {
  const day = localDayOf(now) ?? 0;
  return { start: localDate(day).getTime(), next: localDate(day + 1).getTime() };
}

export function bucketOf(todo: Todo, now: Date): TodoBucket {
  if (!isOpen(todo)) return "done";
  const due = dueTime(todo);
  if (due === null) return "undated";
  const { start, next } = todayBounds(now);
  if (due < start) return "overdue";
  return due < next ? "today" : "later";
}

export interface FilterCounts {
  upcoming: number;
  undated: number;
  done: number;
}

/** Scheduled counts overdue, today and later to-dos. */
export function filterCounts(items: readonly Todo[], now: Date): FilterCounts {
  const counts = { upcoming: 0, undated: 0, done: 0 };
  for (const todo of items) {
    const bucket = bucketOf(todo, now);
    if (bucket === "done") counts.done++;
    else if (bucket === "undated") counts.undated++;
    else counts.upcoming++;
  }
  return counts;
}

/** A due moment at any local time but exactly 12:00 carries a time of day. */
export function isTimed(ms: number): boolean {
  return !isDateOnly(new Date(ms));
}

export interface DayGroup {
  /** Local calendar day number of the group. */
  day: number;
  items: Todo[];
}

export interface ScheduledList {
  overdue: Todo[];
  days: DayGroup[];
}

/**
 * Overdue to-dos earliest first, then today's and later ones grouped by
 * day, days ascending. Within a day the timed ones come first by time; the
 * untimed ones keep the list's order.
 */
export function scheduledList(items: readonly Todo[], now: Date): ScheduledList {
  const overdue: Array<{ todo: Todo; due: number }> = [];
  const byDay = new Map<number, Array<{ todo: Todo; due: number; index: number }>>();
  items.forEach((todo, index) => {
    const bucket = bucketOf(todo, now);
    if (bucket === "overdue") overdue.push({ todo, due: dueTime(todo)! });
    else if (bucket === "today" || bucket === "later") {
      const due = dueTime(todo)!;
      const day = localDayOf(new Date(due))!;
      let group = byDay.get(day);
      if (!group) byDay.set(day, (group = []));
      group.push({ todo, due, index });
    }
  });
  overdue.sort((a, b) => a.due - b.due);
  const days = [...byDay.entries()]
    .sort(([a], [b]) => a - b)
    .map(([day, group]) => {
      const timed = group.filter((e) => isTimed(e.due)).sort((a, b) => a.due - b.due || a.index - b.index);
      const untimed = group.filter((e) => !isTimed(e.due));
      return { day, items: [...timed, ...untimed].map((e) => e.todo) };
    });
  return { overdue: overdue.map((e) => e.todo), days };
}

export function undatedItems(items: readonly Todo[]): Todo[] {
  return items.filter((todo) => isOpen(todo) && dueTime(todo) === null);
}

export function doneItems(items: readonly Todo[]): Todo[] {
  return items.filter((todo) => !isOpen(todo));
}

/**
 * What a typed line becomes. A repeat phrase wins over the date: the text
 * without the phrase, the rule and the rule's first day at noon. A line that
 * is only a repeat phrase is kept as typed, with the date.
 */
export function newTodoFields(text: string, date: Date | null, now: Date): NewTodoFields {
  const found = parseRecurrence(text, now);
  if (found.rule && found.clean.trim() !== "") {
    const fields: NewTodoFields = { text: found.clean.trim(), recur: found.rule };
    const due = firstDueIso(found.rule, now);
    if (due) fields.due = due;
    return fields;
  }
  return date ? { text, due: noonIso(date) } : { text };
}

/** The calendar day of `date` at 12:00 local time, as ISO text. */
export function noonIso(date: Date): string {
  return atNoon(date).toISOString();
}

export interface ComposerReading {
  before: string;
  mark: string;
  after: string;
  /** The rule when the line has one and something besides it. */
  rule: string | null;
  clean: string;
}

/** The composer's backdrop parts and the rule it shows as a pill. */
export function readComposerLine(text: string, now: Date): ComposerReading {
  const found = parseRecurrence(text, now);
  if (!found.rule || found.start < 0 || found.clean.trim() === "") {
    return { before: text, mark: "", after: "", rule: null, clean: text };
  }
  return {
    before: text.slice(0, found.start),
    mark: text.slice(found.start, found.end),
    after: text.slice(found.end),
    rule: found.rule,
    clean: found.clean,
  };
}

/**
 * The composer's date: the chosen one when the user chose (null means they
 * chose none); otherwise today on the Scheduled filter, none elsewhere.
 */
export function effectiveDate(chosen: Date | null | undefined, filter: TodoFilter, now: Date): Date | null {
  if (chosen !== undefined) return chosen;
  return filter === "upcoming" ? localDate(localDayOf(now) ?? 0) : null;
}

/** "today", "tomorrow" or the month and day; the caller turns the words into texts. */
export function pillLabel(date: Date, now: Date, language: Language): { word: "today" | "tomorrow" } | { text: string } {
  const day = localDayOf(date);
  const today = localDayOf(now);
  if (day !== null && day === today) return { word: "today" };
  if (day !== null && today !== null && day === today + 1) return { word: "tomorrow" };
  return { text: formatMonthDay(date, language) };
}

export function isBeforeToday(date: Date, now: Date): boolean {
  const day = localDayOf(date);
  const today = localDayOf(now);
  return day !== null && today !== null && day < today;
}

/** A row's due label: month and day, and the time when the due moment has one. */
export function dueLabel(ms: number, language: Language): string {
  const date = new Date(ms);
  const day = formatMonthDay(date, language);
  return isTimed(ms) ? `${day} ${formatClock(date)}` : day;
}

/** "12月11日（金）" / "Dec 11 (Fri)". */
export function dayHeader(day: number, language: Language): string {
  const date = localDate(day);
  const weekday = formatWeekdayShort(date, language);
  return language === "ja" ? `${formatMonthDay(date, language)}（${weekday}）` : `${formatMonthDay(date, language)} (${weekday})`;
}

const DROPPED = new Set(["rejected", "cancelled"]);

/** The agent task made from a to-do: its own link first, else a task whose source names it; never a dropped one. */
export function linkedTask(todo: Todo, tasks: readonly AgentTask[]): AgentTask | null {
  if (todo.agent_task_id) {
    const own = tasks.find((task) => task.id === todo.agent_task_id);
    if (own && !DROPPED.has(own.status)) return own;
  }
  return tasks.find((task) => task.source?.todo_id === todo.id && !DROPPED.has(task.status)) ?? null;
}

export function hasResult(task: AgentTask | null): boolean {
  if (!task || (task.status !== "review_required" && task.status !== "completed")) return false;
  const result = task.review_result;
  return !!result && ((typeof result.summary === "string" && result.summary.trim() !== "") || (result.artifacts?.length ?? 0) > 0);
}

/** Connected local projects, the ones a to-do can link to. */
export function localProjects(connections: readonly Connection[]): Connection[] {
  return connections.filter((c) => c.provider === "local_project" && c.status === "connected");
}

export function projectLabel(todo: Todo, projects: readonly Connection[]): string {
  if (todo.project_connection_id) {
    const project = projects.find((p) => p.id === todo.project_connection_id);
    if (project) return project.label;
  }
  return todo.project_label ?? "";
}

