import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AgentTask } from "../../core/api/types";
import { agentStore } from "../../core/stores/agentStore";
import { gateway } from "./fakeGateway";
import { TaskView } from "./views";

vi.mock("../../main/frame/facade", () => ({
  openAgentTask: vi.fn(),
  openThreadLink: vi.fn(),
  clearDetail: vi.fn(),
}));
vi.mock("../../core/terminal/RunnerTerminal", () => ({
  RunnerTerminal: (props: { jobId: string }) => <div class="fake-terminal" data-job={props.jobId} />,
}));

const project = { id: "c1", provider: "local_project", status: "connected", label: "Shop", has_secret: false, meta: { path: "/src/shop" } };

function serve(current: AgentTask, extra: Record<string, (body: any) => unknown> = {}) {
  return gateway({
    "GET /api/agent-tasks": () => ({ tasks: [current] }),
    "GET /api/connections": () => ({ connections: [project], providers: [] }),
    "GET /api/models": () => ({ ok: true, chat: "", builder: "", providers: [], available: [{ id: "cc", type: "cli", provider: "claude-code", enabled: true }] }),
    "GET /api/agent-settings": () => ({ settings: {} }),
    "GET /api/agent-tasks/t1/discussion": () => ({ messages: [{ id: "m1", task_id: "t1", role: "assistant", content: "Which page?", created_at: "" }] }),
    ...extra,
  });
}

const base: AgentTask = {
  id: "t1",
  title: "Cache the catalogue",
  status: "draft",
  type: "improvement",
  description: "背景: slow pages\nやること: add a cache",
  project: "shop",
  source: {},
  runner_job: null,
};

async function show(task: Partial<AgentTask>, extra?: Record<string, (body: any) => unknown>) {
  const current = { ...base, ...task };
  const gw = serve(current, extra);
  // the main window refreshes the task list before it opens a task
  await agentStore.refreshTasks();
  const view = render(() => <TaskView taskId="t1" onClose={() => {}} />);
  await view.findByText("Cache the catalogue");
  await new Promise((resolve) => setTimeout(resolve, 0));
  return { ...view, gw };
}

const buttons = (root: HTMLElement) => [...root.querySelectorAll(".pm-actions button")].map((b) => b.textContent?.trim());

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("task detail view", () => {
  it("shows a proposal's labelled rows, its project, run settings and the discussion", async () => {
    const { container, findByText } = await show({});
    expect([...container.querySelectorAll(".pm-desc-label")].map((el) => el.textContent)).toEqual(["What", "Context"]);
    expect((container.querySelector("#pm-project-select") as HTMLSelectElement).value).toBe("c1");
    expect(container.querySelector(".pm-run-settings")).not.toBeNull();
    expect(buttons(container)).toEqual(["Run", "Hold", "Dismiss"]);
    await findByText("Which page?");
    expect(container.querySelector(".pm-composer")).not.toBeNull();
  });

  it("asks a queued question for an answer only: hint and Dismiss, no run settings", async () => {
    const { container } = await show({ status: "queued", type: "question", description: "Which page is slow?" });
    expect(container.querySelector(".pm-run-settings")).toBeNull();
    expect(container.querySelector(".pm-question-hint")?.textContent).toBe("The AI wants your input before proposing. Answer below.");
    expect(buttons(container)).toEqual(["Dismiss"]);
    expect(container.querySelector(".pm-desc-plain")?.textContent).toContain("Which page is slow?");
    expect(container.querySelector("textarea")?.getAttribute("placeholder")).toMatch(/^Answer here/);
  });

  it("folds the proposal under its result and swaps the primary action once the branch was checked out", async () => {
    const review = {
      status: "review_required",
      runner_job: "j1",
      review_result: { summary: "Done.", artifacts: ["/w/tree/REPORT.md", "/w/tree"] },
      source: { auto_run: { branch: "korvel/t1", worktree_path: "/w/tree/" } },
    };
    const { container } = await show(review, {
      "GET /api/runner-jobs/j1": () => ({ job: { id: "j1" } }),
      "GET /api/runner-jobs/j1/terminal": () => ({ alive: false }),
    });
    const toggle = container.querySelector(".pm-collapse-toggle") as HTMLButtonElement;
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(container.querySelector(".pm-desc-rows")).toBeNull();
    fireEvent.click(toggle);
    expect(container.querySelector(".pm-desc-rows")).not.toBeNull();

    expect([...container.querySelectorAll(".pm-artifact-name")].map((el) => el.textContent)).toEqual(["REPORT.md", "Worktree"]);
    expect(buttons(container)).toEqual(["Check in project", "Request revision", "Mark as done", "Reject"]);
    const primary = () => [...container.querySelectorAll(".pm-actions .kit-btn-primary")].map((b) => b.textContent?.trim());
    expect(primary()).toEqual(["Check in project"]);
    expect(container.querySelector(".fake-terminal")).toBeNull();
    expect(container.querySelector(".pm-discussion")).not.toBeNull();

    cleanup();
    const checkedOut = await show({ ...review, source: { auto_run: { ...review.source.auto_run, checked_out_at: "2026-01-01T00:00:00Z" } } }, {
      "GET /api/runner-jobs/j1": () => ({ job: { id: "j1" } }),
      "GET /api/runner-jobs/j1/terminal": () => ({ alive: false }),
    });
    expect([...checkedOut.container.querySelectorAll(".pm-actions .kit-btn-primary")].map((b) => b.textContent?.trim())).toEqual(["Mark as done"]);
  });

  it("shows the running job's terminal in place of the discussion", async () => {
    const { container } = await show({ status: "running", runner_job: "j9" }, { "GET /api/runner-jobs/j9": () => ({ job: { id: "j9" } }) });
    expect(container.querySelector(".fake-terminal")?.getAttribute("data-job")).toBe("j9");
    expect(container.querySelector(".pm-discussion")).toBeNull();
    expect(container.querySelector(".thread-responding")?.textContent).toBe("Running…");
  });

  it("says so when the task is gone", async () => {
    gateway({ "GET /api/agent-tasks": () => ({ tasks: [] }) });
    const { findByText } = render(() => <TaskView taskId="t1" onClose={() => {}} />);
    await findByText("This task was not found.");
  });
});
