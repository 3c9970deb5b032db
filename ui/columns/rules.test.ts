import { describe, expect, it } from "vitest";
import { escapeLeavesView } from "./keys";
import { isLive, livenessPlan, proposalList } from "./proposals";

const task = (id: string, status: string, runner_job: string | null = null) => ({ id, status, runner_job });

describe("proposal list", () => {
  const tasks = [
    task("draft", "draft"),
    task("done", "completed", "j0"),
    task("review-alive", "review_required", "j1"),
    task("approval", "approval_required"),
    task("running", "running", "j2"),
    task("review-dead", "review_required", "j3"),
    task("running-no-job", "running"),
    task("queued", "queued"),
    task("blocked", "blocked"),
    task("rejected", "rejected"),
  ];
  const alive = { j1: true, j3: false, j0: true };

  it("offers the eligible tasks, live ones first, each group in the store's order", () => {
    expect(proposalList(tasks, alive).map((t) => t.id)).toEqual([
      "review-alive",
      "running",
      "draft",
      "approval",
      "review-dead",
      "running-no-job",
      "queued",
      "blocked",
    ]);
  });

  it.each([
    ["running with a job", task("a", "running", "j9"), {}, true],
    ["running without a job", task("a", "running"), {}, false],
    ["in review with an alive terminal", task("a", "review_required", "j1"), { j1: true }, true],
    ["in review, terminal ended", task("a", "review_required", "j1"), { j1: false }, false],
    ["in review, not yet checked", task("a", "review_required", "j1"), {}, false],
  ])("%s: live %s", (_name, t, marks, live) => {
    expect(isLive(t, marks)).toBe(live);
  });

  it("the liveness check marks running jobs alive and asks about jobs in review only", () => {
    expect(
      livenessPlan([
        task("a", "running", "j1"),
        undefined,
        task("b", "review_required", "j2"),
        task("c", "draft", "j3"),
        task("d", "review_required"),
        task("e", "running", "j1"),
      ]),
    ).toEqual({ alive: ["j1"], ask: ["j2"] });
  });
});

describe("Escape in the column views", () => {
  const inTerminal = document.createElement("div");
  inTerminal.className = "pm-terminal";
  const textarea = document.createElement("textarea");
  inTerminal.append(textarea);
  const composer = document.createElement("textarea");

  it.each([
    ["in a composer", { key: "Escape", target: composer }, false, true],
    ["another key", { key: "Enter", target: composer }, false, false],
    ["while an input method composes", { key: "Escape", isComposing: true, target: composer }, false, false],
    ["with key code 229", { key: "Escape", keyCode: 229, target: composer }, false, false],
    ["typing in a terminal", { key: "Escape", target: textarea }, false, false],
    ["while a dialog is open", { key: "Escape", target: composer }, true, false],
    ["taken by another handler", { key: "Escape", defaultPrevented: true, target: composer }, false, false],
    ["on the page", { key: "Escape", target: document.body }, false, true],
  ])("%s: leaves %s", (_name, event, dialogOpen, leaves) => {
    expect(escapeLeavesView(event, { dialogOpen })).toBe(leaves);
  });
});
