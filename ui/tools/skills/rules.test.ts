import { describe, expect, it } from "vitest";
import type { Skill, SkillRun, SkillTemplate } from "../../core/api/types";
import {
  commentMessage,
  dashboardDocument,
  DASHBOARD_POLICY,
  groupTemplates,
  keepShownOrder,
  pageRuns,
  runFailure,
  runMessage,
  runTime,
  skillControls,
  sortRuns,
  splitSkills,
  templateGroup,
  templateStatus,
} from "./rules";

const tpl = (id: string, flags: Partial<SkillTemplate> = {}): SkillTemplate => ({
  id,
  name: flags.name ?? id,
  runtime: "script",
  installed: false,
  local_modified: false,
  update_available: false,
  conflict: false,
  missing_env: false,
  ...flags,
});

describe("template groups", () => {
  it.each([
    ["todo-weekly-review", "todo"],
    ["memo-inbox", "memo"],
    ["diary", "diary"], // no dash: the whole id names a known group
    ["news-digest", "other"],
    ["weather", "other"],
    ["other-thing", "other"],
    ["Todo-x", "other"], // group names are exact
    ["-lead", "other"],
  ])("%s belongs to %s", (id, group) => {
    expect(templateGroup(id)).toBe(group);
  });

  it("orders groups with other last, and templates by rank then name", () => {
    const blocks = groupTemplates([
      tpl("news-digest"),
      tpl("todo-b", { name: "B", installed: true }),
      tpl("todo-a", { name: "A" }),
      tpl("todo-c", { name: "C", update_available: true, installed: true }),
      tpl("todo-d", { name: "D", local_modified: true, installed: true }),
      tpl("todo-e", { name: "E", conflict: true }),
      tpl("memo-inbox"),
    ]);
    expect(blocks.map((b) => b.group)).toEqual(["todo", "memo", "other"]);
    expect(blocks[0]!.templates.map((t) => t.name)).toEqual(["D", "C", "A", "B", "E"]);
  });
});

describe("kept order", () => {
  it.each([
    ["the order already shown wins", ["c", "a", "b"], ["a", "b", "c"], ["a", "b", "c"]],
    ["new items follow in their own order", ["d", "b", "e", "a"], ["a", "b"], ["a", "b", "d", "e"]],
    ["gone items leave no gap", ["c", "a"], ["a", "b", "c"], ["a", "c"]],
    ["nothing shown yet keeps the given order", ["b", "a"], [], ["b", "a"]],
  ])("%s", (_name, items, shown, expected) => {
    expect(keepShownOrder(items, shown, (id) => id)).toEqual(expected);
  });
});

describe("template status", () => {
  // Earlier rows win: a conflict hides every other flag, edits beat updates.
  it.each<[string, Partial<SkillTemplate>, string | null, string | null, number]>([
    ["conflict", { conflict: true, local_modified: true, update_available: true, installed: true }, "skills.templates.status_conflict", null, 4],
    ["edited and out of date", { installed: true, local_modified: true, update_available: true }, "skills.templates.status_local_update", "replace", 0],
    ["edited", { installed: true, local_modified: true }, "skills.templates.status_local", "replace", 0],
    ["out of date, missing keys", { installed: true, update_available: true, missing_env: true }, "skills.templates.status_update", "update", 1],
    ["installed, missing keys", { installed: true, missing_env: true }, "skills.templates.status_needs_env", null, 3],
    ["installed", { installed: true }, "skills.templates.status_installed", null, 3],
    ["not installed", {}, null, "import", 2],
  ])("%s", (_name, flags, labelKey, action, rank) => {
    expect(templateStatus(tpl("x-y", flags))).toEqual({ labelKey, action, rank });
  });
});

describe("skills", () => {
  const skill = (id: string, extra: Partial<Skill> = {}): Skill => ({ id, name: id, enabled: true, ...extra });

  it("splits custom from built-in, enabled first, gateway order kept; a missing flag counts as enabled", () => {
    const { custom, builtin } = splitSkills([
      skill("b1", { builtin: true, enabled: false }),
      skill("b2", { builtin: true }),
      skill("c1", { enabled: false }),
      skill("c2"),
      { id: "c3", name: "c3" } as Skill,
    ]);
    expect(custom.map((s) => s.id)).toEqual(["c2", "c3", "c1"]);
    expect(builtin.map((s) => s.id)).toEqual(["b2", "b1"]);
  });

  it.each<[string, Partial<Skill> | null, boolean, { toggle: boolean; remove: boolean; run: boolean }]>([
    ["custom skill", { builtin: false, can_disable: true, can_delete: true }, false, { toggle: true, remove: true, run: true }],
    ["built-in the app needs", { builtin: true, can_disable: false, can_delete: false }, false, { toggle: false, remove: false, run: false }],
    ["other built-in", { builtin: true, can_disable: true, can_delete: false }, false, { toggle: true, remove: false, run: false }],
    ["built-in by the list while the detail lacks the flag", {}, true, { toggle: true, remove: false, run: false }],
    ["custom the gateway refuses to delete", { can_delete: false }, false, { toggle: true, remove: false, run: true }],
    ["disabled custom skill", { enabled: false }, false, { toggle: true, remove: true, run: false }],
    ["custom skill declaring arguments", { arguments: [{ name: "city" }] }, false, { toggle: true, remove: true, run: false }],
    ["custom skill declaring none", { arguments: [] }, false, { toggle: true, remove: true, run: true }],
    ["nothing loaded yet", null, false, { toggle: true, remove: true, run: false }],
  ])("%s", (_name, flags, hint, expected) => {
    expect(skillControls(flags ? skill("s", flags) : null, hint)).toEqual(expected);
  });

  it.each<[string, SkillRun, string]>([
    ["a failed run says why", { status: "error", ok: false, finished_at: "", error: "API key missing", summary: "" }, "API key missing"],
    ["a failed run without an error keeps its summary", { status: "error", finished_at: "", summary: "stopped" }, "stopped"],
    ["a good run shows its summary, not a stale error", { status: "ok", ok: true, finished_at: "", summary: "3 items", error: "x" }, "3 items"],
    ["nothing said", { status: "ok", finished_at: "" }, ""],
  ])("run message: %s", (_name, run, expected) => {
    expect(runMessage(run)).toBe(expected);
  });

  it.each<[string, Parameters<typeof runFailure>[0], string | null]>([
    ["ok", { ok: true, status: "completed" }, null],
    ["status error despite ok", { ok: true, status: "error", summary: "bad" }, "bad"],
    ["not ok with error", { ok: false, error: "no such skill", summary: "s" }, "no such skill"],
    ["not ok, nothing said", { ok: false }, "fallback"],
    ["no answer", null, "fallback"],
  ])("run answer: %s", (_name, result, expected) => {
    expect(runFailure(result, "fallback")).toBe(expected);
  });

  it("builds the comment message in each language", () => {
    expect(commentMessage("news-digest", "add weather", "en")).toBe("About skill `news-digest`: add weather");
    expect(commentMessage("news-digest", "天気も", "ja")).toBe("スキル `news-digest` について: 天気も");
  });
});

describe("runs", () => {
  const run = (finished_at: string): SkillRun => ({ status: "ok", finished_at });
  const runs = (n: number) => Array.from({ length: n }, (_, i) => run(`2026-01-0${i + 1}T00:00:00Z`));

  it("sorts newest first, a missing time last", () => {
    const sorted = sortRuns([run("2026-01-01T00:00:00Z"), { status: "ok" } as SkillRun, run("2026-03-01T00:00:00Z")]);
    expect(sorted.map((r) => r.finished_at)).toEqual(["2026-03-01T00:00:00Z", "2026-01-01T00:00:00Z", undefined]);
  });

  it.each([
    [0, false, 0, 0],
    [3, false, 3, 0],
    [4, false, 3, 1],
    [5, false, 3, 2],
    [5, true, 5, 0],
  ])("%i runs (all shown: %s) → %i shown, %i behind Show more", (count, all, shown, hidden) => {
    const page = pageRuns(runs(count), all);
    expect([page.shown.length, page.hidden]).toEqual([shown, hidden]);
  });

  it("shows a finish time in local form, an unreadable one as it is, nothing for none", () => {
    expect(runTime("2026-01-05T10:00:00Z", "en")).toMatch(/2026/);
    // the same 24-hour clock as the schedule's "Daily at 23:50", in both languages
    const late = new Date(2026, 11, 13, 23, 50).toISOString();
    expect(runTime(late, "en")).toMatch(/23:50$/);
    expect(runTime(late, "ja")).toMatch(/23:50$/);
    expect(runTime("yesterday", "en")).toBe("yesterday");
    expect(runTime("", "en")).toBe("");
    expect(runTime(undefined, "ja")).toBe("");
  });
});

describe("dashboard document", () => {
  const policyAt = (doc: string) => doc.indexOf(DASHBOARD_POLICY);

  it("puts the policy first in the head, before anything the page declares", () => {
    const page = '<!doctype html><html><head><meta charset="utf-8"><script src="https://x.example/a.js"></script></head><body>x</body></html>';
    const doc = dashboardDocument(page);
    expect(policyAt(doc)).toBeGreaterThan(doc.indexOf("<head>"));
    expect(policyAt(doc)).toBeLessThan(doc.indexOf("<script"));
    expect(doc.endsWith("<body>x</body></html>")).toBe(true);
  });

  it.each([
    ["a bare fragment", "<div>hi</div>"],
    ["a page without a head", "<!DOCTYPE html><body><p>x</p></body>"],
    ["a header element is not a head", "<header>top</header><p>x</p>"],
  ])("gives %s a head with the policy", (_name, page) => {
    const doc = dashboardDocument(page);
    expect(policyAt(doc)).toBeGreaterThan(-1);
    expect(policyAt(doc)).toBeLessThan(doc.indexOf(page.replace(/^<!DOCTYPE html>/i, "")));
  });

  it("lets the page reach nothing outside itself", () => {
    expect(DASHBOARD_POLICY).toContain("default-src 'none'");
    expect(DASHBOARD_POLICY).not.toMatch(/connect-src|https?:|\*/);
  });
});
