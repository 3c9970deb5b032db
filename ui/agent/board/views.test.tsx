import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AgentTask } from "../../core/api/types";
import { agentStore } from "../../core/stores/agentStore";
import { modelStore } from "../../core/stores/modelStore";
import { clearDetail, detail, openAgentTask } from "../../main/frame/facade";
import { resetBoardStateForTest } from "./state";
import { AgentPane, AgentSidebar } from "./views";

interface Call {
  method: string;
  path: string;
  body: unknown;
}

type Route = (body: unknown) => unknown;

/** A stand-in gateway answering by route; an answer with `status` is sent with that HTTP status. */
function gateway(routes: Record<string, Route>) {
  const calls: Call[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const path = new URL(String(url), "http://gw").pathname;
    const method = init.method ?? "GET";
    const body = init.body ? JSON.parse(String(init.body)) : undefined;
    calls.push({ method, path, body });
    const route = routes[`${method} ${path}`];
    if (!route) return new Response(JSON.stringify({ error: "not here" }), { status: 404 });
    const answer = route(body) as { status?: number };
    return new Response(JSON.stringify(answer), { status: answer?.status ?? 200 });
  });
  return calls;
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const settle = async () => {
  for (let i = 0; i < 12; i++) await new Promise((done) => setTimeout(done, 0));
};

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

const cli = (provider: string) => ({ id: provider, type: "cli", provider, enabled: true });

beforeEach(() => {
  localStorage.clear();
  clearDetail();
  resetBoardStateForTest();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("task board", () => {
  it("lists the groups in order, marks unseen tasks and questions, and folds the done group", async () => {
    const tasks = [
      task("done1", "completed"),
      task("run1", "running", { project: "site" }),
      task("q1", "draft", { type: "question", source: { skill: "digest" } }),
      task("gone", "rejected"),
      task("rev1", "review_required"),
    ];
    gateway({ "GET /api/agent-tasks": () => ({ tasks }) });
    agentStore.markSeen(tasks[4]);
    await agentStore.refreshTasks();
    render(() => <AgentSidebar />);

    expect($$(".agent-group").map((g) => g.dataset.group)).toEqual(["attention", "progress", "done"]);
    expect($$(".agent-group[data-group='attention'] .agent-task").map((row) => row.dataset.taskId)).toEqual(["q1", "rev1"]);
    expect($(".agent-task[data-task-id='q1']").classList.contains("unread")).toBe(true);
    expect($(".agent-task[data-task-id='rev1']").classList.contains("unread")).toBe(false);
    expect($(".agent-task[data-task-id='q1'] .agent-task-badge").textContent).toBe("Question");
    expect($(".agent-task[data-task-id='q1'] .agent-task-subject").textContent).toBe("digest");
    expect($(".agent-task[data-task-id='run1'] .agent-task-subject").textContent).toBe("site");
    expect($("[data-task-id='gone']")).toBeNull();

    const toggle = $(".agent-group-toggle");
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect($(".agent-group[data-group='done'] .agent-task")).toBeNull();
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(toggle.querySelector(".agent-group-chevron")!.classList.contains("open")).toBe(true);
    expect($(".agent-group[data-group='done'] .agent-task").dataset.taskId).toBe("done1");
    fireEvent.click(toggle);
  });

  it("shows the empty text and no headings when nothing is on the board", async () => {
    gateway({ "GET /api/agent-tasks": () => ({ tasks: [task("x", "cancelled")] }) });
    await agentStore.refreshTasks();
    render(() => <AgentSidebar />);
    expect($(".agent-empty").textContent).toBe("No work proposals yet");
    expect($$(".agent-group-title")).toHaveLength(0);
  });

  it("opens a row's task, and deleting the open task asks nothing and empties the detail", async () => {
    let tasks = [task("a", "draft"), task("b", "queued")];
    const calls = gateway({
      "GET /api/agent-tasks": () => ({ tasks }),
      "DELETE /api/agent-tasks/a": () => {
        tasks = tasks.filter((t) => t.id !== "a");
        return { ok: true };
      },
    });
    await agentStore.refreshTasks();
    render(() => <AgentSidebar />);
    fireEvent.click($(".agent-task[data-task-id='a'] .agent-task-open"));
    await settle();
    expect(detail()).toEqual({ kind: "agentTask", id: "a" });
    expect($(".agent-task[data-task-id='a']").classList.contains("active")).toBe(true);

    fireEvent.click($(".agent-task[data-task-id='a'] .agent-task-delete"));
    await settle();
    expect(calls.some((c) => c.method === "DELETE" && c.path === "/api/agent-tasks/a")).toBe(true);
    expect(detail().kind).toBe("none");
    expect($$(".agent-task").map((row) => row.dataset.taskId)).toEqual(["b"]);
  });

  it("a failed delete leaves the task and the open detail alone", async () => {
    gateway({
      "GET /api/agent-tasks": () => ({ tasks: [task("a", "draft")] }),
      "DELETE /api/agent-tasks/a": () => ({ status: 500, error: "disk full" }),
    });
    await agentStore.refreshTasks();
    await openAgentTask("a");
    render(() => <AgentSidebar />);
    fireEvent.click($(".agent-task-delete"));
    await settle();
    expect(detail()).toEqual({ kind: "agentTask", id: "a" });
    expect($$(".agent-task")).toHaveLength(1);
  });
});

describe("proposal request form", () => {
  const projects = [
    { id: "p1", provider: "local_project", status: "connected", label: "Site", has_secret: false, meta: { path: "/w/site" } },
    { id: "p2", provider: "local_project", status: "disconnected", label: "Old", has_secret: false, meta: { path: "/w/old" } },
  ];

  async function setUp(routes: Record<string, Route>, models = [cli("claude-code"), cli("codex")]) {
    const calls = gateway({
      "GET /api/agent-tasks": () => ({ tasks: [] }),
      "GET /api/connections": () => ({ connections: projects, providers: [] }),
      "GET /api/models": () => ({ ok: true, chat: "", builder: "", available: models, providers: [] }),
      "GET /api/agent-settings": () => ({ settings: { default_provider: "codex", default_model: "gpt-5.6-luna", default_effort: "max" } }),
      ...routes,
    });
    await Promise.all([agentStore.refreshConnections(), agentStore.refreshSettings(), modelStore.refresh()]);
    render(() => <AgentPane />);
    return calls;
  }

  const select = (selector: string, value: string) => {
    const el = $<HTMLSelectElement>(selector);
    el.value = value;
    fireEvent.change(el);
  };

  it("keeps the text in the field and shows why when the request is refused", async () => {
    const calls = await setUp({
      "GET /api/morning/latest": () => ({ briefing: null }),
      "POST /api/morning/generate": () => ({ status: 409, error: "a generation is already running" }),
    });
    const field = $<HTMLTextAreaElement>(".agent-instruction-input");
    fireEvent.input(field, { target: { value: "Tidy the docs" } });
    select(".agent-target-select", "p1");
    fireEvent.click($(".agent-request-send"));
    await settle();
    expect(calls.find((c) => c.method === "POST")?.body).toEqual({
      context: "Tidy the docs",
      project_connection_id: "p1",
      provider: "codex",
      model: "gpt-5.6-luna",
      effort: "max",
    });
    expect($(".agent-form-error").textContent).toBe("a generation is already running");
    expect($<HTMLTextAreaElement>(".agent-instruction-input").value).toBe("Tidy the docs");

    // The form's state belongs to the window, not to the view: leaving and coming back keeps it.
    cleanup();
    render(() => <AgentPane />);
    expect($<HTMLSelectElement>(".agent-target-select").value).toBe("p1");
    expect($<HTMLTextAreaElement>(".agent-instruction-input").value).toBe("Tidy the docs");
  });

  it("offers connected projects only, narrows effort by model, and says when no coding agent can run", async () => {
    await setUp({});
    expect($$(".agent-target-select option").map((o) => o.textContent)).toEqual(["All projects", "Site"]);
    expect($<HTMLSelectElement>(".agent-runner-effort").value).toBe("max");
    select(".agent-runner-model", "gpt-5.5");
    expect($<HTMLSelectElement>(".agent-runner-effort").value).toBe("");
    expect($$(".agent-runner-effort option").map((o) => o.getAttribute("value"))).toEqual(["", "low", "medium", "high", "xhigh"]);
    select(".agent-runner-provider", "claude-code");
    expect([$<HTMLSelectElement>(".agent-runner-model").value, $<HTMLSelectElement>(".agent-runner-effort").value]).toEqual(["", ""]);
    cleanup();

    // Only Claude Code is set up: the pick falls back to it; with no entry at all the note replaces the selects.
    await setUp({}, [cli("claude-code")]);
    expect($$(".agent-runner-provider option").map((o) => o.textContent)).toEqual(["Claude Code"]);
    cleanup();
    await setUp({}, [{ ...cli("codex"), enabled: false }]);
    expect($(".agent-runner-selects")).toBeNull();
    expect($(".agent-cli-required").textContent).toContain("Claude Code or Codex CLI");
  });

  it("shows the waiting block while proposals are made, then the briefing with its tasks", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    vi.setSystemTime(new Date(2026, 2, 8, 10, 0));
    let latest: unknown = null;
    const calls = await setUp({
      "GET /api/morning/latest": () => ({ briefing: latest }),
      "POST /api/morning/generate": () => ({ ok: true }),
      "GET /api/agent-tasks": () => ({ tasks: [task("t1", "draft"), task("t2", "cancelled"), task("t3", "draft", { type: "question" })] }),
    });
    fireEvent.input($(".agent-instruction-input"), { target: { value: "  " } });
    fireEvent.click($(".agent-request-send"));
    await vi.advanceTimersByTimeAsync(0);
    expect($(".agent-waiting-line").textContent).toContain("Creating…");
    // A blank instruction is not sent as context.
    expect(calls.find((c) => c.method === "POST")?.body).toEqual({ provider: "codex", model: "gpt-5.6-luna", effort: "max" });

    latest = { id: "2026-03-07", summary: "Two ideas and a question.", task_ids: ["t3", "t2", "t1"], generated_at: "g2" };
    await vi.advanceTimersByTimeAsync(5_000);
    await vi.advanceTimersByTimeAsync(0);
    expect($(".agent-waiting")).toBeNull();
    expect($(".agent-briefing-title").textContent).toBe("Proposals for 3/7");
    expect($$(".agent-briefing-task").map((b) => b.dataset.taskId)).toEqual(["t3", "t1"]);
    expect($<HTMLTextAreaElement>(".agent-instruction-input").value).toBe("");
  });
});
