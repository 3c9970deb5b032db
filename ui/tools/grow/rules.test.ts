import { describe, expect, it } from "vitest";
import type { GrowCandidate } from "../../core/api/types";
import { IDLE_IMPORT, approvedIds, onImportEvent, reviewGroups, type ImportState } from "./rules";

const cand = (id: string, theme: string, selected: boolean): GrowCandidate => ({
  id,
  theme,
  text: `fact ${id}`,
  default_selected: selected,
});

const following = (status: ImportState["status"], extra: Partial<ImportState> = {}): ImportState => ({
  ...IDLE_IMPORT,
  jobId: "j1",
  status,
  ...extra,
});

describe("live import events", () => {
  it.each<[string, ImportState, Record<string, unknown>, string, Partial<ImportState> | null]>([
    ["another job while one is followed", following("analyzing"), { job_id: "j2", status: "ready" }, "ignore", null],
    ["any job when none is followed", { ...IDLE_IMPORT }, { job_id: "j2", status: "extracting", total_chunks: 3, done_chunks: 1 }, "set", { jobId: "j2", status: "analyzing", totalChunks: 3, doneChunks: 1 }],
    ["ready loads the review", following("analyzing"), { job_id: "j1", status: "ready", total_chunks: 2, done_chunks: 2 }, "review", { status: "analyzing", candidates: [] }],
    ["failed shows its error", following("analyzing"), { job_id: "j1", status: "failed", error: "too big" }, "set", { status: "error", error: "too big" }],
    ["applied while saving is ignored", following("applying"), { job_id: "j1", status: "applied" }, "ignore", null],
    ["applied after saving is ignored", following("done"), { job_id: "j1", status: "applied" }, "ignore", null],
    ["applied elsewhere during review counts as saved", following("review"), { job_id: "j1", status: "applied" }, "set", { status: "done" }],
    ["applied with nothing followed is ignored", { ...IDLE_IMPORT }, { job_id: "j9", status: "applied" }, "ignore", null],
    ["an event without a job", following("analyzing"), { status: "ready" }, "ignore", null],
  ])("%s", (_name, state, event, kind, expected) => {
    const step = onImportEvent(state, event);
    expect(step.kind).toBe(kind);
    if (expected && step.kind !== "ignore") expect(step.state).toMatchObject(expected);
  });

  it("progress of the followed job keeps its candidates; of a new job drops them", () => {
    const state = following("review", { candidates: [cand("c1", "work", true)] });
    const same = onImportEvent(state, { job_id: "j1", status: "extracting" });
    expect(same.kind !== "ignore" && same.state.candidates).toHaveLength(1);
    const adopted = onImportEvent({ ...state, jobId: null }, { job_id: "j2", status: "queued" });
    expect(adopted.kind !== "ignore" && adopted.state.candidates).toEqual([]);
  });
});

describe("review", () => {
  const themes = [
    { theme: "work", label: "Work", content: "" },
    { theme: "interests", label: "Interests", content: "" },
  ];
  const candidates = [
    cand("c1", "interests", true),
    cand("c2", "work", true),
    cand("c3", "work", false),
    cand("c4", "pets", true),
    cand("c5", "rhythm", false),
  ];

  it("groups by theme in the fixed order, hides unknown themes and labels by the store or the id", () => {
    const { recommended, excluded } = reviewGroups(candidates, themes);
    expect(recommended.map((g) => [g.label, g.candidates.map((c) => c.id)])).toEqual([
      ["Work", ["c2"]],
      ["Interests", ["c1"]],
    ]);
    expect(excluded.map((g) => [g.label, g.candidates.map((c) => c.id)])).toEqual([
      ["Work", ["c3"]],
      ["rhythm", ["c5"]],
    ]);
  });

  it("sends every checked candidate, shown or not, with the user's changes", () => {
    expect(approvedIds(candidates, new Map())).toEqual(["c1", "c2", "c4"]);
    expect(approvedIds(candidates, new Map([["c2", false], ["c3", true]]))).toEqual(["c1", "c3", "c4"]);
  });
});
