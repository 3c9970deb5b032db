import { describe, expect, it } from "vitest";
import type { AgentTask, Briefing, Connection } from "../../core/api";
import {
  briefingHeading,
  briefingTasks,
  chooseEffort,
  chooseModel,
  chooseProvider,
  eligibleTargets,
  groupTasks,
  modelChoices,
  runnerFromSettings,
  settleRunner,
  showBriefing,
  statusLabel,
  subjectOf,
  targetValue,
  type RunnerPick,
} from "./rules";

const task = (id: string, status: string, extra: Partial<AgentTask> = {}): AgentTask => ({
  id,
  title: `Task ${id}`,
  status,
  type: "improvement",
  description: "",
  project: "",
  source: {},
  runner_job: null,
  ...extra,
});

const dictionary: Record<string, string> = {
  "agent.briefing_today": "Today's proposals",
  "agent.briefing": "Proposals",
  "board.briefing_for": "Proposals for",
  "agent.status.draft": "Candidate",
};
const lookup = (key: string) => dictionary[key] ?? key;
const lookupJa = (key: string) => ({ ...dictionary, "board.briefing_for": "の提案", "agent.briefing_today": "今日の提案" })[key] ?? key;

describe("board groups", () => {
  it("gathers statuses into the four groups in display order, keeping the list order and leaving closed tasks out", () => {
    const tasks = [
      task("a", "completed"),
      task("b", "running"),
      task("c", "review_required"),
      task("d", "rejected"),
      task("e", "draft"),
      task("f", "blocked"),
      task("g", "cancelled"),
      task("h", "queued"),
      task("i", "approval_required"),
      task("j", "mystery"),
    ];
    expect(groupTasks(tasks).map((group) => [group.key, group.tasks.map((t) => t.id)])).toEqual([
      ["attention", ["c", "e", "i"]],
      ["progress", ["b", "h"]],
      ["hold", ["f"]],
      ["done", ["a"]],
    ]);
  });

  it.each([
    ["no tasks", [], []],
    ["only closed tasks", [task("x", "rejected"), task("y", "cancelled")], []],
    ["one running task", [task("r", "running")], ["progress"]],
  ])("shows only groups that have tasks: %s", (_name, tasks, keys) => {
    expect(groupTasks(tasks).map((group) => group.key)).toEqual(keys);
  });
});

describe("row texts", () => {
  it.each([
    [{ source: { skill: "digest" }, project: "site" }, "digest"],
    [{ source: {}, project: "site" }, "site"],
    [{ source: {}, project: "" }, "General"],
  ])("subject of %j is %s", (fields, expected) => {
    expect(subjectOf(fields as Pick<AgentTask, "project" | "source">, "General")).toBe(expected);
  });

  it("shows a status without a dictionary entry as itself", () => {
    expect([statusLabel(lookup, "draft"), statusLabel(lookup, "paused")]).toEqual(["Candidate", "paused"]);
  });
});

describe("briefing", () => {
  const today = new Date(2026, 2, 8, 9, 30);
  it.each([
    ["2026-03-08", "en", "Today's proposals"],
    ["2026-03-07", "en", "Proposals for 3/7"],
    ["2025-12-25", "en", "Proposals for 12/25"],
    ["2026-03-07", "ja", "3/7の提案"],
    ["2026-03-08", "ja", "今日の提案"],
    ["batch-17", "en", "Proposals"],
    ["2026-3-7", "en", "Proposals"],
    ["", "en", "Proposals"],
  ])("id %s in %s reads %s", (id, language, expected) => {
    expect(briefingHeading(id, today, language, language === "ja" ? lookupJa : lookup)).toBe(expected);
  });

  it("today is the local date, not the UTC one", () => {
    // Just after local midnight the UTC date may still be the day before.
    const lateNight = new Date(2026, 2, 8, 0, 5);
    expect(briefingHeading("2026-03-08", lateNight, "en", lookup)).toBe("Today's proposals");
  });

  const briefing = (task_ids: string[], summary = ""): Briefing => ({ id: "2026-03-08", summary, task_ids, generated_at: "x" });

  it("lists the briefing's tasks in its own order, skipping unknown, rejected and cancelled ones", () => {
    const tasks = [task("a", "draft"), task("b", "rejected"), task("c", "completed"), task("d", "cancelled")];
    expect(briefingTasks(briefing(["c", "zz", "b", "a", "d"]), tasks).map((t) => t.id)).toEqual(["c", "a"]);
  });

  it.each([
    ["no briefing", null, false],
    ["a summary only", briefing([], "Focus on docs"), true],
    ["a listed task only", briefing(["a"]), true],
    ["only closed or unknown tasks and no summary", briefing(["b", "zz"], "  "), false],
  ])("shows the block with %s: %s", (_name, value, shown) => {
    expect(showBriefing(value, [task("a", "draft"), task("b", "rejected")])).toBe(shown);
  });
});

describe("target project", () => {
  const connection = (id: string, provider: string, status: string, label = ""): Connection => ({
    id,
    provider,
    status,
    label,
    has_secret: false,
    meta: { path: `/work/${id}` },
  });
  const connections = [
    connection("p1", "local_project", "connected", "Site"),
    connection("p2", "local_project", "disconnected", "Old"),
    connection("g1", "github", "connected", "GitHub"),
    connection("p3", "local_project", "connected"),
  ];

  it("offers connected local projects only, by label or else by folder", () => {
    expect(eligibleTargets(connections)).toEqual([
      { id: "p1", label: "Site" },
      { id: "p3", label: "/work/p3" },
    ]);
  });

  const targets = eligibleTargets(connections);
  it.each([
    ["nothing picked, no origin", { value: "", picked: false }, null, ""],
    ["nothing picked follows the origin project", { value: "", picked: false }, "p3", "p3"],
    ["a pick holds over the origin", { value: "p1", picked: true }, "p3", "p1"],
    ["picking all projects holds over the origin", { value: "", picked: true }, "p3", ""],
    ["a picked project that was disconnected falls back", { value: "p2", picked: true }, null, ""],
    ["an origin that is not connected is ignored", { value: "", picked: false }, "p2", ""],
  ])("%s", (_name, pick, origin, expected) => {
    expect(targetValue(pick, origin, targets)).toBe(expected);
  });
});

describe("runner selects", () => {
  const pick = (provider: string, model = "", effort = ""): RunnerPick => ({ provider, model, effort });

  it.each([
    // provider, model picked, effort before → effort after
    ["claude-code", "sonnet", "xhigh", ""],
    ["claude-code", "sonnet", "high", "high"],
    ["claude-code", "fable", "max", ""],
    ["claude-code", "fable", "xhigh", "xhigh"],
    ["claude-code", "", "max", "max"],
    ["codex", "gpt-5.6-luna", "max", "max"],
    ["codex", "gpt-5.5", "max", ""],
    ["codex", "gpt-5.4-mini", "xhigh", "xhigh"],
    ["codex", "", "max", "max"],
  ])("%s: choosing model %j with effort %j keeps %j", (provider, model, effort, kept) => {
    expect(chooseModel(pick(provider, "", effort), model)).toEqual(pick(provider, model, kept));
  });

  it("a new provider resets model and effort", () => {
    expect(chooseProvider(pick("claude-code", "sonnet", "high"), "codex")).toEqual(pick("codex"));
  });

  it("an effort the model does not offer is not taken", () => {
    expect(chooseEffort(pick("claude-code", "sonnet"), "max")).toEqual(pick("claude-code", "sonnet", ""));
    expect(chooseEffort(pick("claude-code", "sonnet", "low"), "")).toEqual(pick("claude-code", "sonnet", ""));
  });

  it.each([
    ["an available provider is kept", pick("codex", "gpt-5.5", "high"), ["claude-code", "codex"], pick("codex", "gpt-5.5", "high")],
    ["an unavailable one gives way to the first available", pick("claude-code", "sonnet", "low"), ["codex"], pick("codex")],
    ["with none available the pick stays", pick("codex", "gpt-5.5"), [], pick("codex", "gpt-5.5")],
  ])("%s", (_name, from, available, expected) => {
    expect(settleRunner(from, available)).toEqual(expected);
  });

  it.each([
    ["defaults", { default_provider: "claude-code", default_model: "", default_effort: "" }, pick("claude-code")],
    ["an empty provider means the first one", { default_provider: "", default_model: "", default_effort: "" }, pick("claude-code")],
    ["model and effort carried over", { default_provider: "codex", default_model: "gpt-5.6-sol", default_effort: "max" }, pick("codex", "gpt-5.6-sol", "max")],
    ["an effort the default model does not offer is dropped", { default_provider: "claude-code", default_model: "sonnet", default_effort: "max" }, pick("claude-code", "sonnet")],
  ])("starts from the settings: %s", (_name, settings, expected) => {
    expect(runnerFromSettings(settings)).toEqual(expected);
  });

  it("offers the models in order, plus a default model that is not in the list", () => {
    expect(modelChoices("claude-code").map((choice) => choice.label)).toEqual(["Fable", "Opus", "Sonnet"]);
    expect(modelChoices("codex", "gpt-6-preview").at(-1)).toEqual({ value: "gpt-6-preview", label: "gpt-6-preview" });
    expect(modelChoices("codex", "gpt-5.5")).toHaveLength(9);
  });
});
