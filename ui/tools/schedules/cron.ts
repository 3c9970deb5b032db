// Cron expressions for people: the readable text of an expression, the check
// run before one is saved, the editor's model (daily, weekly, monthly or a
// custom expression) read from and written to an expression, and the order
// schedules are listed in. Pure: the language is a parameter.
import { currentLanguage, type Language } from "../../core/i18n";
import { schedulesTexts as enTexts } from "../../core/i18n/en/schedules";
import { schedulesTexts as jaTexts } from "../../core/i18n/ja/schedules";
import type { Schedule } from "../../core/api/types";

export type CronFreq = "daily" | "weekly" | "monthly" | "custom";

export interface CronModel {
  freq: CronFreq;
  hour: number;
  minute: number;
  /** 0 (Sunday) to 6, ascending, no repeats. */
  daysOfWeek: number[];
  dayOfMonth: number;
  raw: string;
}

type TextKey = keyof typeof enTexts;

function text(language: Language, key: TextKey): string {
  return (language === "ja" ? jaTexts : enTexts)[key] ?? enTexts[key];
}

function fieldsOf(expr: string): string[] {
  const trimmed = expr.trim();
  return trimmed === "" ? [] : trimmed.split(/\s+/);
}

const DIGITS = /^\d+$/;
const NUMBER_LIST = /^\d+(,\d+)*$/;

/** Weekday name of a cron day number (taken modulo 7, so 7 is Sunday). */
export function weekdayName(day: number, language: Language = currentLanguage): string {
  return text(language, `schedules.day.${((day % 7) + 7) % 7}` as TextKey);
}

// ---- checking ----

interface FieldRule {
  name: TextKey;
  min: number;
  max: number;
}

const FIELD_RULES: FieldRule[] = [
  { name: "schedules.field.minute", min: 0, max: 59 },
  { name: "schedules.field.hour", min: 0, max: 23 },
  { name: "schedules.field.day", min: 1, max: 31 },
  { name: "schedules.field.month", min: 1, max: 12 },
  { name: "schedules.field.weekday", min: 0, max: 7 },
];

/** Why an expression cannot be saved: the kind, and where when it is one field's item. */
export interface CronProblem {
  key: TextKey;
  field?: TextKey;
  item?: string;
  range?: [number, number];
}

function smallNumber(s: string): number | null {
  return /^\d{1,3}$/.test(s) ? Number(s) : null;
}

/** The values one field selects, or the problem with it. */
function readField(field: string, rule: FieldRule): Set<number> | CronProblem {
  const at = (key: TextKey, item: string, range?: [number, number]): CronProblem => ({ key, field: rule.name, item, range });
  if (!/^[\d*,/-]+$/.test(field)) return at("schedules.error.characters", field);
  const values = new Set<number>();
  for (const item of field.split(",")) {
    if (item === "") return at("schedules.error.item", field);
    let base = item;
    let step = 1;
    const slash = item.indexOf("/");
    if (slash >= 0) {
      base = item.slice(0, slash);
      const span = rule.max - rule.min + 1;
      const n = smallNumber(item.slice(slash + 1));
      if (n === null || n < 1 || n > span) return at("schedules.error.step", item, [1, span]);
      step = n;
      if (base !== "*" && !base.includes("-")) return at("schedules.error.step_base", item);
    }
    let lo = rule.min;
    let hi = rule.max;
    if (base !== "*") {
      const dash = base.indexOf("-");
      const a = smallNumber(dash < 0 ? base : base.slice(0, dash));
      const b = dash < 0 ? a : smallNumber(base.slice(dash + 1));
      if (a === null || b === null) return at("schedules.error.item", item);
      for (const v of [a, b]) {
        if (v < rule.min || v > rule.max) return at("schedules.error.range", String(v), [rule.min, rule.max]);
      }
      if (a > b) return at("schedules.error.backwards", base);
      lo = a;
      hi = b;
    }
    for (let v = lo; v <= hi; v += step) values.add(v);
  }
  return values;
}

const DAYS_IN_MONTH = [0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/**
 * The problem that keeps an expression from being saved, or null: exactly
 * five fields of numbers, "*", lists, ranges and steps, each within its
 * range (day of week 0 to 7, 7 being Sunday), and some date that matches.
 * The gateway checks the same rules again.
 */
export function checkCron(expr: string): CronProblem | null {
  const fields = fieldsOf(expr);
  if (fields.length !== 5) return { key: "schedules.error.fields" };
  const sets: Set<number>[] = [];
  for (let i = 0; i < 5; i++) {
    const read = readField(fields[i], FIELD_RULES[i]);
    if (!(read instanceof Set)) return read;
    sets.push(read);
  }
  const [, , days, months] = sets;
  // With both day fields restricted either one will do; otherwise the day of
  // month must exist in one of the months.
  const eitherDay = !fields[2].startsWith("*") && !fields[4].startsWith("*");
  if (!eitherDay) {
    const possible = [...months].some((m) => [...days].some((d) => d <= DAYS_IN_MONTH[m]));
    if (!possible) return { key: "schedules.error.never" };
  }
  return null;
}

/**
 * The text of a problem in the given language: "Hour “25”: out of range
 * (0–23)" / "時「25」: 範囲外です（0〜23）".
 */
export function cronProblemText(p: CronProblem, language: Language = currentLanguage): string {
  const message = text(language, p.key);
  if (!p.field) return message;
  const ja = language === "ja";
  const item = ja ? `「${p.item ?? ""}」` : ` “${p.item ?? ""}”`;
  const range = p.range ? (ja ? `（${p.range[0]}〜${p.range[1]}）` : ` (${p.range[0]}–${p.range[1]})`) : "";
  return `${text(language, p.field)}${item}: ${message}${range}`;
}

// ---- readable text ----

function pad2(s: string | number): string {
  return String(s).padStart(2, "0");
}

/**
 * The readable text of an expression, such as "Every Mon, Wed at 08:30" or
 * "毎週月・水 08:30". An expression that does not pass the check, or has no
 * readable form, is shown as written.
 */
export function describeCron(expr: string, language: Language = currentLanguage): string {
  const fields = fieldsOf(expr);
  if (fields.length < 5 || checkCron(expr) !== null) return expr;
  const ja = language === "ja";
  const [minute, hour, dom, month, dow] = fields;
  const time = `${pad2(hour)}:${pad2(minute)}`;
  const clock = DIGITS.test(minute) && DIGITS.test(hour);
  if (fields.every((f) => f === "*")) return ja ? "毎分" : "Every minute";
  if (clock && dom === "*" && month === "*" && dow === "*") return ja ? `毎日 ${time}` : `Daily at ${time}`;
  if (clock && dom === "*" && month === "*" && DIGITS.test(dow)) {
    const day = weekdayName(Number(dow), language);
    return ja ? `毎週${day}曜 ${time}` : `Every ${day} at ${time}`;
  }
  if (clock && dom === "*" && month === "*" && NUMBER_LIST.test(dow)) {
    const days = dow.split(",").map((d) => weekdayName(Number(d), language));
    return ja ? `毎週${days.join("・")} ${time}` : `Every ${days.join(", ")} at ${time}`;
  }
  if (clock && month === "*" && dow === "*" && DIGITS.test(dom)) {
    return ja ? `毎月${dom}日 ${time}` : `Monthly on the ${dom} at ${time}`;
  }
  const every = /^\*\/(\d+)$/;
  const n = every.exec(minute)?.[1];
  if (n !== undefined && hour === "*" && dom === "*" && month === "*" && dow === "*") {
    return ja ? `${n}分ごと` : `Every ${n} min`;
  }
  const h = every.exec(hour)?.[1];
  if (h !== undefined && dom === "*" && month === "*" && dow === "*") return ja ? `${h}時間ごと` : `Every ${h} h`;
  if (DIGITS.test(minute) && hour === "*" && dom === "*" && month === "*" && dow === "*") {
    return ja ? `毎時 ${minute}分` : `Hourly at :${pad2(minute)}`;
  }
  return expr;
}

// ---- the editor's model ----

/**
 * The editor model of an expression. Only an expression the chosen tab
 * writes back with the same meaning opens on the daily, weekly or monthly
 * tab; anything else (a day list with repeats, a value out of range) opens on
 * the custom tab exactly as written.
 */
export function readCronModel(expr: string): CronModel {
  const raw = expr.trim();
  const start: CronModel = { freq: "custom", hour: 9, minute: 0, daysOfWeek: [1], dayOfMonth: 1, raw };
  const fields = fieldsOf(raw);
  if (fields.length !== 5 || checkCron(raw) !== null) return start;
  const [minute, hour, dom, month, dow] = fields;
  if (!DIGITS.test(minute) || !DIGITS.test(hour) || month !== "*") return start;
  const timed = { ...start, hour: Number(hour), minute: Number(minute) };
  if (dom === "*" && dow === "*") return { ...timed, freq: "daily" };
  if (dom === "*" && NUMBER_LIST.test(dow)) {
    const days = dow.split(",").map((d) => Number(d) % 7);
    const distinct = [...new Set(days)].sort((a, b) => a - b);
    if (distinct.length !== days.length) return start;
    return { ...timed, freq: "weekly", daysOfWeek: distinct };
  }
  if (dow === "*" && DIGITS.test(dom)) return { ...timed, freq: "monthly", dayOfMonth: Number(dom) };
  return start;
}

function within(value: number, lo: number, hi: number): number {
  const n = Math.round(Number.isFinite(value) ? value : lo);
  return Math.min(hi, Math.max(lo, n));
}

/** The expression the model stands for. */
export function writeCronModel(model: CronModel): string {
  const minute = within(model.minute, 0, 59);
  const hour = within(model.hour, 0, 23);
  switch (model.freq) {
    case "daily":
      return `${minute} ${hour} * * *`;
    case "weekly": {
      const days = [...new Set(model.daysOfWeek.map((d) => within(d, 0, 6)))].sort((a, b) => a - b);
      return `${minute} ${hour} * * ${(days.length ? days : [1]).join(",")}`;
    }
    case "monthly":
      return `${minute} ${hour} ${within(model.dayOfMonth, 1, 31)} * *`;
    case "custom":
      return model.raw.trim();
  }
}

/** Adds or removes one weekday; the list stays ascending. */
export function toggleDay(days: number[], day: number): number[] {
  return days.includes(day) ? days.filter((d) => d !== day) : [...days, day].sort((a, b) => a - b);
}

/** "HH:MM" of the model's time. */
export function modelTime(model: CronModel): string {
  return `${pad2(within(model.hour, 0, 23))}:${pad2(within(model.minute, 0, 59))}`;
}

/** The model with the time field's value applied: only two finite numbers count. */
export function withTime(model: CronModel, value: string): CronModel {
  const [h, m] = value.split(":").map((part) => (part.trim() === "" ? NaN : Number(part)));
  if (!Number.isFinite(h) || !Number.isFinite(m)) return model;
  return { ...model, hour: h, minute: m };
}

// ---- order ----

function timeKey(expr: string): number {
  const fields = fieldsOf(expr);
  if (fields.length < 5) return 99999;
  const part = (f: string) => (DIGITS.test(f) ? Number(f) : 90);
  return part(fields[1]) * 60 + part(fields[0]);
}

/** Enabled first, then by time of day; ties keep the given order. */
export function sortSchedules<T extends Pick<Schedule, "cron" | "enabled">>(schedules: readonly T[]): T[] {
  return schedules
    .map((s, index) => ({ s, index, off: s.enabled === false ? 1 : 0, key: timeKey(s.cron ?? "") }))
    .sort((a, b) => a.off - b.off || a.key - b.key || a.index - b.index)
    .map((x) => x.s);
}

/**
 * Whether a saved schedule change waits for a restart of the service: it does
 * unless the gateway's answer says it applies at once (`requires_restart`
 * false, or `applied` true, in its data).
 */
export function needsRestart(result: { ok?: unknown; data?: unknown } | null | undefined): boolean {
  const data = result?.data;
  if (data === null || typeof data !== "object") return true;
  const said = data as { requires_restart?: unknown; applied?: unknown };
  return !(said.requires_restart === false || said.applied === true);
}
