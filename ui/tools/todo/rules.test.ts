import { describe, expect, it } from "vitest";
import type { AgentTask, Connection, Todo } from "../../core/api/types";
import { localDayOf } from "../../core/dates/calendar";
import {
  dayHeader,
  dueLabel,
  effectiveDate,
  filterCounts,
  hasResult,
  linkedTask,
  localProjects,
  newTodoFields,
  pillLabel,
  projectLabel,
  readComposerLine,
  scheduledList,
} from "./rules";

// Wednesday 9 December 2026, 10:00 local time.
const NOW = new Date(2026, 11, 9, 10, 0);
const at = (day: number, h = 12, m = 0) => new Date(2026, 11, day, h, m).toISOString();
const todo = (id: string, due?: string, extra: Partial<Todo> = {}): Todo => ({ id, text: id, status: "open", due, ...extra });
const ids = (list: Todo[]) => list.map((t) => t.id);

describe("filters and the Scheduled list", () => {
  const items = [
    todo("undated"),
    todo("bad-date", "not a date"),
    todo("tomorrow-noon", at(10)),
    todo("today-noon-a", at(9)),
    todo("overdue-late", at(8, 23, 59)),
    todo("today-1230", at(9, 12, 30)),
    todo("today-0900", at(9, 9, 0)),
    todo("today-noon-b", at(9)),
    todo("overdue-early", at(1)),
    todo("done", at(9), { status: "done" }),
    todo("done-undated", undefined, { status: "done" }),
    todo("start-of-today", new Date(2026, 11, 9, 0, 0).toISOString()),
    todo("end-of-today", new Date(2026, 11, 9, 23, 59, 59, 999).toISOString()),
    todo("start-of-tomorrow", new Date(2026, 11, 10, 0, 0).toISOString()),
  ];

  it("counts overdue, today and later as Scheduled, an unreadable date as No date", () => {
    expect(filterCounts(items, NOW)).toEqual({ upcoming: 10, undated: 2, done: 2 });
  });

  it("puts overdue first (earliest first), then days ascending; timed before untimed, untimed in list order", () => {
    const list = scheduledList(items, NOW);
    expect(ids(list.overdue)).toEqual(["overdue-early", "overdue-late"]);
    expect(list.days.map((d) => d.day)).toEqual([localDayOf(NOW), localDayOf(NOW)! + 1]);
    // 12:30 is a time of day; 12:00 is not, so those keep the list's order after the timed ones.
    expect(ids(list.days[0].items)).toEqual([
      "start-of-today",
      "today-0900",
      "today-1230",
      "end-of-today",
      "today-noon-a",
      "today-noon-b",
    ]);
    expect(ids(list.days[1].items)).toEqual(["start-of-tomorrow", "tomorrow-noon"]);
  });
});

describe("fields of a typed line", () => {
  const today = new Date(2026, 11, 9);
  const noon = (day: number) => new Date(2026, 11, day, 12, 0).toISOString();
  it.each([
    // A repeat wins over the picked date: the text without the phrase, the rule, its first day at noon.
    ["毎週月曜 ゴミ出し", today, { text: "ゴミ出し", recur: "weekly:MON", due: noon(14) }],
    ["every weekday standup", null, { text: "standup", recur: "weekly:MON,TUE,WED,THU,FRI", due: noon(9) }],
    ["毎日曜 掃除", today, { text: "掃除", recur: "weekly:SUN", due: noon(13) }],
    // Only a repeat phrase: kept as typed, with the date.
    ["毎日", today, { text: "毎日", due: noon(9) }],
    // A deadline is not a repeat.
    ["月末までに請求書", null, { text: "月末までに請求書" }],
    ["buy milk", new Date(2026, 11, 24, 18, 45), { text: "buy milk", due: noon(24) }],
    ["buy milk", null, { text: "buy milk" }],
  ])("%s", (text, date, expected) => {
    expect(newTodoFields(text, date, NOW)).toEqual(expected);
  });

  it("marks the phrase in the composer only when something else is typed", () => {
    expect(readComposerLine("ゴミ出し 毎週月曜 朝", NOW)).toEqual({
      before: "ゴミ出し ",
      mark: "毎週月曜",
      after: " 朝",
      rule: "weekly:MON",
      clean: "ゴミ出し 朝",
    });
    expect(readComposerLine("毎週月曜", NOW)).toMatchObject({ mark: "", rule: null, before: "毎週月曜" });
    expect(readComposerLine("plain", NOW)).toMatchObject({ mark: "", rule: null });
  });

  it("uses the chosen date, else today on Scheduled and none elsewhere", () => {
    const chosen = new Date(2026, 11, 20);
    expect(effectiveDate(chosen, "undated", NOW)).toBe(chosen);
    expect(effectiveDate(null, "upcoming", NOW)).toBeNull();
    expect(effectiveDate(undefined, "upcoming", NOW)).toEqual(new Date(2026, 11, 9));
    expect(effectiveDate(undefined, "undated", NOW)).toBeNull();
  });
});

describe("date labels", () => {
  it("names today and tomorrow in pills, never in row labels", () => {
    expect(pillLabel(new Date(2026, 11, 9, 23), NOW, "en")).toEqual({ word: "today" });
    expect(pillLabel(new Date(2026, 11, 10), NOW, "en")).toEqual({ word: "tomorrow" });
    expect(pillLabel(new Date(2026, 11, 11), NOW, "ja")).toEqual({ text: "12月11日" });
    expect(dueLabel(Date.parse(at(9)), "en")).toBe("Dec 9");
    expect(dueLabel(Date.parse(at(9, 9, 5)), "ja")).toBe("12月9日 9:05");
    expect(dueLabel(Date.parse(at(9, 12, 30)), "en")).toBe("Dec 9 12:30");
  });

  it("heads a day with its weekday", () => {
    const day = localDayOf(new Date(2026, 11, 11))!;
    expect(dayHeader(day, "ja")).toBe("12月11日（金）");
    expect(dayHeader(day, "en")).toBe("Dec 11 (Fri)");
  });
});

describe("agent task and project of a to-do", () => {
  const task = (id: string, status: string, extra: Partial<AgentTask> = {}) => ({ id, status, source: {}, ...extra }) as AgentTask;

  it("follows its own link unless dropped, then a task made from it", () => {
    const mine = todo("t1", undefined, { agent_task_id: "a1" });
    const fromSource = task("a2", "queued", { source: { todo_id: "t1" } });
    expect(linkedTask(mine, [task("a1", "running"), fromSource])?.id).toBe("a1");
    expect(linkedTask(mine, [task("a1", "rejected"), fromSource])?.id).toBe("a2");
    expect(linkedTask(mine, [task("a1", "cancelled"), task("a3", "rejected", { source: { todo_id: "t1" } })])).toBeNull();
  });

  it("has a result only when reviewed or completed with a summary or artifacts", () => {
    expect(hasResult(task("a", "completed", { review_result: { summary: "done" } }))).toBe(true);
    expect(hasResult(task("a", "review_required", { review_result: { artifacts: ["x"] } }))).toBe(true);
    expect(hasResult(task("a", "completed", { review_result: { summary: "  " } }))).toBe(false);
    expect(hasResult(task("a", "running", { review_result: { summary: "early" } }))).toBe(false);
  });

  it("labels the project from the connected one, else from the stored label", () => {
    const connections = [
      { id: "p1", provider: "local_project", status: "connected", label: "Site" },
      { id: "p2", provider: "local_project", status: "error", label: "Broken" },
      { id: "g", provider: "github", status: "connected", label: "GitHub" },
    ] as Connection[];
    const projects = localProjects(connections);
    expect(projects.map((p) => p.id)).toEqual(["p1"]);
    expect(projectLabel(todo("a", undefined, { project_connection_id: "p1", project_label: "old" }), projects)).toBe("Site");
    expect(projectLabel(todo("a", undefined, { project_connection_id: "p2", project_label: "Kept" }), projects)).toBe("Kept");
    expect(projectLabel(todo("a"), projects)).toBe("");
  });
});
