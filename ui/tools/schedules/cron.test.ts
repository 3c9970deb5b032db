import { describe, expect, it } from "vitest";
import {
  checkCron,
  cronProblemText,
  describeCron,
  readCronModel,
  sortSchedules,
  toggleDay,
  withTime,
  writeCronModel,
  type CronModel,
  needsRestart,
} from "./cron";

describe("readable text", () => {
  const cases: Array<[string, string, string]> = [
    ["* * * * *", "Every minute", "毎分"],
    ["0 9 * * *", "Daily at 09:00", "毎日 09:00"],
    ["30 8 * * 1,3,5", "Every Mon, Wed, Fri at 08:30", "毎週月・水・金 08:30"],
    ["0 9 * * 7", "Every Sun at 09:00", "毎週日曜 09:00"],
    ["0 9 * * 0", "Every Sun at 09:00", "毎週日曜 09:00"],
    ["0 9 * * 5,1", "Every Fri, Mon at 09:00", "毎週金・月 09:00"],
    ["5 * * * *", "Hourly at :05", "毎時 5分"],
    ["0 9 15 * *", "Monthly on the 15 at 09:00", "毎月15日 09:00"],
    ["*/15 * * * *", "Every 15 min", "15分ごと"],
    ["30 */2 * * *", "Every 2 h", "2時間ごと"],
    ["  0   7 * * *  ", "Daily at 07:00", "毎日 07:00"],
    // No readable form: shown as written.
    ["0 9 * * 1-5", "0 9 * * 1-5", "0 9 * * 1-5"],
    ["0 9 1 1 *", "0 9 1 1 *", "0 9 1 1 *"],
    ["0 9 * *", "0 9 * *", "0 9 * *"],
    // Refused expressions are never described as if they ran.
    ["0 25 * * *", "0 25 * * *", "0 25 * * *"],
    ["0 9 32 * *", "0 9 32 * *", "0 9 32 * *"],
    ["0 9 * * 1,1,8", "0 9 * * 1,1,8", "0 9 * * 1,1,8"],
    ["0 9 * * 1 extra", "0 9 * * 1 extra", "0 9 * * 1 extra"],
  ];
  it.each(cases)("%s", (expr, english, japanese) => {
    expect(describeCron(expr, "en")).toBe(english);
    expect(describeCron(expr, "ja")).toBe(japanese);
  });
});

describe("check before saving", () => {
  const cases: Array<[string, string | null]> = [
    ["* * * * *", null],
    ["0 9 * * 1-5", null],
    ["5-10/2 */3 1,15 */2 0-7", null],
    ["0 9 * * 7", null],
    ["0 9 31 2 1", null], // either day field: Mondays in February
    ["0 25 * * *", "Hour “25”: out of range (0–23)"],
    ["60 9 * * *", "Minute “60”: out of range (0–59)"],
    ["0 9 0 * *", "Day of month “0”: out of range (1–31)"],
    ["0 9 * 13 *", "Month “13”: out of range (1–12)"],
    ["0 9 * * 1,1,8", "Day of week “8”: out of range (0–7)"],
    ["0 9 * *", "A cron expression needs five fields: minute, hour, day of month, month and day of week."],
    ["0 9 * * * *", "A cron expression needs five fields: minute, hour, day of month, month and day of week."],
    ["0 9 * * MON", "Day of week “MON”: only numbers, “*”, “,”, “-” and “/” are allowed"],
    ["*/0 * * * *", "Minute “*/0”: the step is zero or larger than the field (1–60)"],
    ["5/10 * * * *", "Minute “5/10”: a step needs “*” or a range before it"],
    ["10-5 * * * *", "Minute “10-5”: the range runs backwards"],
    ["1,,2 * * * *", "Minute “1,,2”: not a number or a range"],
    ["0 9 31 2 *", "No date ever matches this expression, so it would never run."],
    ["0 9 31 4,6,9,11 *", "No date ever matches this expression, so it would never run."],
  ];
  it.each(cases)("%s", (expr, message) => {
    const p = checkCron(expr);
    expect(p === null ? null : cronProblemText(p, "en")).toBe(message);
  });

  it("speaks Japanese with the field's Japanese name", () => {
    expect(cronProblemText(checkCron("0 25 * * *")!, "ja")).toBe("時「25」: 範囲外です（0〜23）");
  });
});

describe("editor model", () => {
  const base: CronModel = { freq: "custom", hour: 9, minute: 0, daysOfWeek: [1], dayOfMonth: 1, raw: "" };
  const reads: Array<[string, Partial<CronModel>]> = [
    ["0 9 * * *", { freq: "daily", hour: 9, minute: 0 }],
    ["30 8 * * 1,3,5", { freq: "weekly", hour: 8, minute: 30, daysOfWeek: [1, 3, 5] }],
    ["0 9 * * 7", { freq: "weekly", daysOfWeek: [0] }],
    ["0 9 15 * *", { freq: "monthly", dayOfMonth: 15 }],
    ["*/15 * * * *", { freq: "custom", hour: 9, minute: 0, raw: "*/15 * * * *" }],
    ["0 9 32 * *", { freq: "custom", raw: "0 9 32 * *" }],
    ["0 25 * * *", { freq: "custom", hour: 9, raw: "0 25 * * *" }],
    // A day list the weekly tab would rewrite stays custom, as written.
    ["0 9 * * 1,1,8", { freq: "custom", raw: "0 9 * * 1,1,8" }],
    ["0 9 * * 1,1", { freq: "custom", raw: "0 9 * * 1,1" }],
    ["0 9 * * 0,7", { freq: "custom", raw: "0 9 * * 0,7" }],
    ["0 9 * * 1-5", { freq: "custom" }],
    ["0 9 1 1 *", { freq: "custom" }],
    ["0 9 * *", { freq: "custom", raw: "0 9 * *" }],
  ];
  it.each(reads)("reads %s", (expr, expected) => {
    expect(readCronModel(expr)).toMatchObject(expected);
  });

  it("writes each tab, holding numbers within range", () => {
    expect(writeCronModel({ ...base, freq: "daily", hour: 7.6, minute: 5 })).toBe("5 8 * * *");
    expect(writeCronModel({ ...base, freq: "daily", hour: 30, minute: -4 })).toBe("0 23 * * *");
    expect(writeCronModel({ ...base, freq: "weekly", daysOfWeek: [5, 1, 1] })).toBe("0 9 * * 1,5");
    expect(writeCronModel({ ...base, freq: "weekly", daysOfWeek: toggleDay([1], 1) })).toBe("0 9 * * 1");
    expect(writeCronModel({ ...base, freq: "monthly", dayOfMonth: 0 })).toBe("0 9 1 * *");
    expect(writeCronModel({ ...base, freq: "monthly", dayOfMonth: 45 })).toBe("0 9 31 * *");
    expect(writeCronModel({ ...base, raw: "  */5 * * * * " })).toBe("*/5 * * * *");
  });

  it("switching from custom keeps the start time and every other field", () => {
    const model = readCronModel("*/15 * * * *");
    expect(writeCronModel({ ...model, freq: "daily" })).toBe("0 9 * * *");
    expect(writeCronModel({ ...model, freq: "custom" })).toBe("*/15 * * * *");
  });

  it("takes a time only when both parts are numbers", () => {
    expect(withTime(base, "07:45")).toMatchObject({ hour: 7, minute: 45 });
    expect(withTime(base, "")).toBe(base);
    expect(withTime(base, "07:")).toBe(base);
    expect(toggleDay([1, 5], 3)).toEqual([1, 3, 5]);
  });
});

describe("order of schedules", () => {
  it("lists enabled ones first, then by time, ties as given", () => {
    const list = [
      { id: "off-early", cron: "0 1 * * *", enabled: false },
      { id: "four", cron: "0 9 * *", enabled: true },
      { id: "every", cron: "*/5 * * * *", enabled: true },
      { id: "nine-a", cron: "0 9 * * *", enabled: true },
      { id: "seven", cron: "30 7 * * 1", enabled: true },
      { id: "nine-b", cron: "0 9 1 * *", enabled: true },
      { id: "off-four", cron: "bad", enabled: false },
    ];
    expect(sortSchedules(list).map((s) => s.id)).toEqual([
      "seven",
      "nine-a",
      "nine-b",
      "every",
      "four",
      "off-early",
      "off-four",
    ]);
  });
});

describe("restart after a change", () => {
  it.each([
    ["the gateway says it applies at once", { ok: true, data: { requires_restart: false } }, false],
    ["the gateway says it was applied", { ok: true, data: { applied: true } }, false],
    ["the gateway asks for a restart", { ok: true, data: { requires_restart: true } }, true],
    ["the gateway says nothing", { ok: true, data: { id: "s1" } }, true],
    ["no data", { ok: true }, true],
    ["no answer", null, true],
  ])("%s", (_name, result, expected) => {
    expect(needsRestart(result)).toBe(expected);
  });
});
