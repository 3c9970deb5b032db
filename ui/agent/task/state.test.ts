import { createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AgentTask } from "../../core/api/types";
import { agentStore } from "../../core/stores/agentStore";
import { FINISH_TURN_UNKNOWN_TEXT } from "../../core/api/agentTasks";
import { gateway, type Handler } from "./fakeGateway";
import { createTaskDetail } from "./state";

const confirmAnswer = vi.hoisted(() => ({ value: true, asked: [] as string[] }));
vi.mock("../../core/dialogs", () => ({
  confirmDialog: async (message: string) => {
    confirmAnswer.asked.push(message);
    return confirmAnswer.value;
  },
}));

const project = { id: "c1", provider: "local_project", status: "connected", label: "Web Shop", has_secret: false, meta: { path: "/src/web-shop" } };

function task(over: Partial<AgentTask>): AgentTask {
  return {
    id: "t1",
    title: "Add caching",
    status: "draft",
    type: "improvement",
    description: "",
    project: "web shop",
    source: {},
    runner_job: null,
    ...over,
  };
}

function base(current: () => AgentTask, cli: string[] = ["claude-code"]): Record<string, Handler> {
  return {
    "GET /api/agent-tasks": () => ({ tasks: [current()] }),
    "GET /api/connections": () => ({ connections: [project], providers: [] }),
    "GET /api/models": () => ({
      ok: true,
      chat: "",
      builder: "",
      available: cli.map((provider) => ({ id: provider, type: "cli", provider, enabled: true })),
      providers: [],
    }),
    "GET /api/agent-settings": () => ({ settings: { default_provider: "claude-code", default_model: "", default_effort: "" } }),
    "GET /api/agent-tasks/t1/discussion": () => ({ messages: [] }),
  };
}

async function openDetail() {
  const closed = vi.fn();
  let dispose = () => {};
  const state = createRoot((d) => {
    dispose = d;
    return createTaskDetail("t1", closed);
  });
  await state.open();
  return { state, closed, dispose };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  confirmAnswer.value = true;
  confirmAnswer.asked = [];
});
afterEach(() => vi.unstubAllGlobals());

describe("starting a run", () => {
  it("approves a draft first and runs in the project the task names, with the available agent", async () => {
    const current = task({ source: { runner_defaults: { provider: "codex", model: "gpt-5.5", effort: "max" } } });
    const gw = gateway({
      ...base(() => current),
      "POST /api/agent-tasks/t1/approve": () => ({ task: current }),
      "POST /api/agent-tasks/t1/run": () => ({ job: { id: "j1" } }),
    });
    const { state, dispose } = await openDetail();
    expect(state.linked()?.id).toBe("c1");
    await state.run();
    expect(gw.calls.filter((c) => c.route.startsWith("POST")).map((c) => c.route)).toEqual([
      "POST /api/agent-tasks/t1/approve",
      "POST /api/agent-tasks/t1/run",
    ]);
    // Codex is not installed: the run falls back to Claude Code with its defaults
    expect(gw.sent("POST /api/agent-tasks/t1/run")).toEqual([{ provider: "claude-code", connection_id: "c1" }]);
    expect(state.error()).toBe("");
    dispose();
  });

  it("runs a queued task in the home folder without approving it again, and reports a missing job", async () => {
    const current = task({ status: "queued", project: "" });
    const gw = gateway({ ...base(() => current), "POST /api/agent-tasks/t1/run": () => ({}) });
    const { state, dispose } = await openDetail();
    await state.run();
    expect(gw.sent("POST /api/agent-tasks/t1/approve")).toEqual([]);
    expect(gw.sent("POST /api/agent-tasks/t1/run")).toEqual([{ provider: "claude-code", project_path: "~" }]);
    expect(state.error()).toBe("run failed");
    dispose();
  });

  it("shows the fixed restart text when the gateway does not know finish-turn", async () => {
    const current = task({ status: "running", runner_job: "j1" });
    gateway({
      ...base(() => current),
      "GET /api/runner-jobs/j1": () => ({ job: { id: "j1", project_path: "/src/web-shop" } }),
      "POST /api/agent-tasks/t1/finish-turn": () => ({ status: 400, body: { error: "Unknown action: finish-turn" } }),
    });
    const { state, dispose } = await openDetail();
    expect(state.liveJob()).toBe("j1");
    await state.finishTurn();
    expect(state.error()).toBe(FINISH_TURN_UNKNOWN_TEXT);
    dispose();
  });
});

describe("revision loop", () => {
  const reviewed = task({
    status: "review_required",
    runner_job: "j1",
    review_result: { summary: "Added a cache.", artifacts: ["/w/REPORT.md"] },
  });

  it("starts a new run in the job's folder with the job's agent when the session has ended", async () => {
    const gw = gateway({
      ...base(() => reviewed, ["claude-code", "codex"]),
      "GET /api/runner-jobs/j1": () => ({ job: { id: "j1", provider: "codex", model: "gpt-5.4", project_path: "/w/tree" } }),
      "GET /api/runner-jobs/j1/terminal": () => ({ alive: false, buffer: "" }),
      "POST /api/agent-tasks/t1/continue-session": () => ({ continued: false }),
      "POST /api/agent-tasks/t1/run": () => ({ job: { id: "j2" } }),
    });
    const { state, dispose } = await openDetail();
    state.setRevision("Use a smaller cache");
    await state.sendRevision();
    const [run] = gw.sent("POST /api/agent-tasks/t1/run");
    expect(run).toMatchObject({ provider: "codex", model: "gpt-5.4", project_path: "/w/tree" });
    expect(run).not.toHaveProperty("connection_id");
    expect(run.prompt).toContain("# 前回の結果\nAdded a cache.\n\n# 成果物\n- /w/REPORT.md");
    expect(run.prompt).toContain("# ユーザーの追加修正指示\nUse a smaller cache");
    expect(gw.sent("POST /api/agent-tasks/t1/continue-session")).toEqual([{ message: "Use a smaller cache" }]);
    expect(state.revision()).toBe("");
    expect(state.collapsed()).toBe(true);
    dispose();
  });

  it("hands the text to a session that is still open, and keeps the text when the request fails", async () => {
    let continueAnswer: unknown = { continued: true };
    const gw = gateway({
      ...base(() => reviewed),
      "GET /api/runner-jobs/j1": () => ({ job: { id: "j1", provider: "claude-code", project_path: "/w/tree" } }),
      "GET /api/runner-jobs/j1/terminal": () => ({ alive: true, buffer: "" }),
      "POST /api/agent-tasks/t1/continue-session": () => continueAnswer,
    });
    const { state, dispose } = await openDetail();
    state.setRevision("tweak");
    await state.sendRevision();
    expect(gw.sent("POST /api/agent-tasks/t1/run")).toEqual([]);
    expect(state.revision()).toBe("");

    continueAnswer = { status: 500, body: { error: "session broke" } };
    state.setRevision("tweak again");
    await state.sendRevision();
    expect(state.error()).toBe("session broke");
    expect(state.revision()).toBe("tweak again");
    expect(state.revisionSending()).toBe(false);
    dispose();
  });
});

describe("dismissing, rejecting and deleting", () => {
  it("keeps the reason and the detail open when a rejection fails, and closes once it went through", async () => {
    const current = task({ status: "review_required", review_result: { summary: "x" } });
    let fail = true;
    const gw = gateway({
      ...base(() => current),
      "POST /api/agent-tasks/t1/reject": () => (fail ? { status: 409, body: { error: "busy" } } : { task: current }),
    });
    const { state, closed, dispose } = await openDetail();
    state.openReason();
    state.setReason("  not what I meant ");
    await state.sendReason(true);
    expect(state.error()).toBe("busy");
    expect(state.reason()).toBe("  not what I meant ");
    expect(closed).not.toHaveBeenCalled();
    fail = false;
    await state.sendReason(true);
    expect(gw.sent("POST /api/agent-tasks/t1/reject")).toEqual([{ note: "not what I meant" }, { note: "not what I meant" }]);
    expect(closed).toHaveBeenCalledTimes(1);
    dispose();
  });

  it("skips the reason for a dismissal", async () => {
    const current = task({ status: "draft" });
    const gw = gateway({ ...base(() => current), "POST /api/agent-tasks/t1/cancel": () => ({ task: current }) });
    const { state, closed, dispose } = await openDetail();
    state.setReason("typed but skipped");
    await state.sendReason(false);
    expect(gw.sent("POST /api/agent-tasks/t1/cancel")).toEqual([{}]);
    expect(closed).toHaveBeenCalled();
    dispose();
  });

  it.each([
    ["a finished run", false, { ok: true }, "pm.delete_confirm", ""],
    ["a run that still goes", true, { ok: true }, "task.delete_confirm_live", ""],
    ["a task the gateway no longer has", false, { ok: false }, "pm.delete_confirm", "This task was not found."],
  ])("asks before deleting %s", async (_name, alive, answer, question, error) => {
    const current = task({ status: "cancelled", runner_job: "j1" });
    gateway({
      ...base(() => current),
      "GET /api/runner-jobs/j1": () => ({ job: { id: "j1" } }),
      "GET /api/runner-jobs/j1/terminal": () => ({ alive, buffer: "" }),
      "DELETE /api/agent-tasks/t1": () => answer,
    });
    const { state, closed, dispose } = await openDetail();
    await state.remove();
    const { t } = await import("../../core/i18n");
    expect(confirmAnswer.asked).toEqual([t(question)]);
    expect(state.error()).toBe(error);
    expect(closed).toHaveBeenCalledTimes(error ? 0 : 1);
    dispose();
  });
});

describe("checking a run's branch in to the project folder", () => {
  it("says what it switches before it acts, offers the way back, and hands the branch over when marked done", async () => {
    let current = task({ status: "review_required", source: { auto_run: { branch: "korvel/t1" } } });
    const checkedIn = () => task({ status: "review_required", source: { auto_run: { branch: "korvel/t1", checked_out_at: "2026-12-13T10:00:00Z", previous_branch: "main" } } });
    const gw = gateway({
      ...base(() => current),
      "POST /api/agent-tasks/t1/checkout-auto-branch": () => {
        current = checkedIn();
        return { task: current, branch: "korvel/t1", project_path: "/src/web-shop", previous_branch: "main" };
      },
      "POST /api/agent-tasks/t1/return-from-auto-branch": () => {
        current = task({ status: "review_required", source: { auto_run: { branch: "korvel/t1" } } });
        return { task: current, branch: "main", project_path: "/src/web-shop" };
      },
      "POST /api/agent-tasks/t1/accept": () => ({ task: { ...current, status: "completed" } }),
    });
    const { t } = await import("../../core/i18n");
    const { state, dispose } = await openDetail();

    confirmAnswer.value = false;
    await state.checkout();
    expect(confirmAnswer.asked[0]).toBe(`${t("pm.checkout_confirm")}\n${t("pm.branch_label")} korvel/t1\n${t("pm.folder_label")} /src/web-shop`);
    expect(gw.sent("POST /api/agent-tasks/t1/checkout-auto-branch")).toEqual([]);

    confirmAnswer.value = true;
    await state.checkout();
    expect(gw.sent("POST /api/agent-tasks/t1/checkout-auto-branch")).toHaveLength(1);
    expect(state.success()).toBe(`${t("pm.checkout_done")} korvel/t1\n${t("pm.checkout_was_on")} main`);

    await state.returnBranch();
    expect(state.success()).toBe(`${t("pm.return_done")} main`);

    current = checkedIn();
    await agentStore.refreshTasks();
    await state.accept();
    expect(state.success()).toBe(`${t("pm.accept_yours_to_merge")}\n${t("pm.branch_label")} korvel/t1`);
    dispose();
  });

  it("says nothing about merging when the result was never checked in", async () => {
    const current = task({ status: "review_required", source: { auto_run: { branch: "korvel/t1" } } });
    gateway({ ...base(() => current), "POST /api/agent-tasks/t1/accept": () => ({ task: { ...current, status: "completed" } }) });
    const { state, dispose } = await openDetail();
    await state.accept();
    expect(state.success()).toBe("");
    dispose();
  });
});

describe("live terminal", () => {
  it("shows a review task's terminal only while its job is alive, and drops it on the job's exit", async () => {
    const current = task({ status: "review_required", runner_job: "j1" });
    gateway({
      ...base(() => current),
      "GET /api/runner-jobs/j1": () => ({ job: { id: "j1" } }),
      "GET /api/runner-jobs/j1/terminal": () => ({ alive: true, buffer: "" }),
    });
    const { state, dispose } = await openDetail();
    await flush();
    expect(state.liveJob()).toBe("j1");
    agentStore.emitTerminalEvent({ kind: "exit", jobId: "other", exitCode: 0 });
    expect(state.liveJob()).toBe("j1");
    agentStore.emitTerminalEvent({ kind: "exit", jobId: "j1", exitCode: 0 });
    expect(state.liveJob()).toBeNull();
    dispose();
  });
});

describe("artifacts", () => {
  it.each([
    ["a program is only shown in its folder", "/w/tree/dist/start.command", "POST /api/open-path", { path: "/w/tree/dist" }],
    // in a browser the system is the browser: the file is fetched again to be
    // saved, and a refusal opens no tab (whose address would carry the key)
    ["a previewable file whose text cannot be read goes to the system", "/w/tree/notes.md", null, null],
  ])("%s", async (_name, path, route, body) => {
    const current = task({ status: "review_required", review_result: { artifacts: [path] } });
    const opened: string[] = [];
    vi.spyOn(window, "open").mockImplementation((url) => {
      opened.push(String(url));
      return null;
    });
    const gw = gateway({
      ...base(() => current),
      "POST /api/open-path": () => ({ ok: true }),
      "GET /api/file": () => ({ status: 403, body: { error: "this file is not shared" } }),
    });
    const { state, dispose } = await openDetail();
    await state.openArtifact(path);
    expect(state.preview()).toBeNull();
    if (route) {
      expect(gw.sent(route)).toEqual([body]);
      expect(opened).toEqual([]);
    } else {
      expect(opened).toEqual([]);
      expect(gw.sent("GET /api/file")).toHaveLength(2);
    }
    dispose();
  });

  it("previews a readable text artifact", async () => {
    const current = task({ status: "review_required", review_result: { artifacts: ["/w/REPORT.md"] } });
    gateway({ ...base(() => current), "GET /api/file": () => "---\ntitle: x\n---\n# Report\nDone." });
    const { state, dispose } = await openDetail();
    await state.openArtifact("/w/REPORT.md");
    expect(state.preview()?.name).toBe("REPORT.md");
    expect(state.preview()?.content).toContain("# Report");
    expect(state.preview()?.content).not.toContain("title: x");
    dispose();
  });
});
