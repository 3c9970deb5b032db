import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeFetch, reply } from "./fakeFetch";
import { gatewayBaseUrl } from "../gateway";
import { currentLanguage } from "../i18n";
import * as api from ".";

afterEach(() => {
  vi.unstubAllGlobals();
});

const base = gatewayBaseUrl;

describe("requests the operations send", () => {
  it.each<[string, () => Promise<unknown>, string, string, unknown]>([
    ["memo name stays one path segment", () => api.fetchMemo("a/b?c#d.md"), "GET", "/api/memos/a%2Fb%3Fc%23d.md", undefined],
    ["task id and action are encoded", () => api.agentTaskAction("t/1", "approve", { note: "ok" }), "POST", "/api/agent-tasks/t%2F1/approve", { note: "ok" }],
    ["note left out when not given", () => api.agentTaskAction("t1", "reject", { note: undefined }), "POST", "/api/agent-tasks/t1/reject", {}],
    ["search query is encoded", () => api.searchHistory("a&b c#"), "GET", "/api/search?q=a%26b%20c%23", undefined],
    ["external messages carry channel and id", () => api.fetchExternalThreadMessages("discord", "x/y"), "GET", "/api/external-thread-messages?channel=discord&id=x%2Fy", undefined],
    ["profile target is a query parameter", () => api.fetchProfile("soul"), "GET", "/api/profile?target=soul", undefined],
    ["skill runs default to ten", () => api.listSkillRuns("s 1"), "GET", "/api/skills/s%201/runs?limit=10", undefined],
    ["skill view sends only the range that is set", () => api.fetchSkillView("s", { to: "2026-01-31", limit: 5 }), "GET", "/api/skills/s/view?to=2026-01-31&limit=5", undefined],
    ["skill output has two encoded segments", () => api.fetchSkillOutput("s", "a b.md"), "GET", "/api/skill-outputs/s/a%20b.md", undefined],
    ["instruction is trimmed", () => api.createProposalDraftsFromThread("c1", "  do it "), "POST", "/api/threads/c1/proposal-drafts", { instruction: "do it" }],
    ["blank instruction sends an empty object", () => api.createProposalDraftsFromThread("c1", "   "), "POST", "/api/threads/c1/proposal-drafts", {}],
    ["export without an out file sends an empty object", () => api.exportData(), "POST", "/api/data/export", {}],
    ["discussion leaves out empty attachment lists", () => api.discussAgentTask("t1", "hi", { files: [], images: [] }), "POST", "/api/agent-tasks/t1/discuss", { message: "hi" }],
    [
      "briefing sends only what is set",
      () => api.generateBriefing("  focus  ", "", { provider: "codex", model: "" }),
      "POST",
      "/api/morning/generate",
      { context: "focus", provider: "codex" },
    ],
    ["run skill wraps the arguments", () => api.runSkill("todo-done", { id: "7" }), "POST", "/api/skill/todo-done", { args: { id: "7" } }],
    ["diary entry is read through a skill", () => api.readDiaryEntry("2026-05-30"), "POST", "/api/skill/diary-read", { args: { date: "2026-05-30" } }],
    ["unlinking a project sends null", () => api.linkTodoProject("td", null), "POST", "/api/todos/td/project-link", { project_connection_id: null }],
    ["organize sends an empty object", () => api.organizeThread("c1"), "POST", "/api/threads/c1/organize", {}],
    ["env key name is encoded", () => api.deleteEnvKey("A B"), "DELETE", "/api/env-keys/A%20B", undefined],
  ])("%s", async (_name, call, method, path, body) => {
    const { calls } = fakeFetch(reply(200, { ok: true, task: {}, item: {}, thread: {}, job: {}, settings: {}, path: "/p" }));
    await call().catch(() => {});
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe(base + path);
    expect(calls[0].init.method ?? "GET").toBe(method);
    expect(calls[0].init.cache).toBe("no-store");
    expect(calls[0].headers.get("accept-language")).toBe(currentLanguage);
    if (body === undefined) {
      expect(calls[0].init.body).toBeUndefined();
    } else {
      expect(calls[0].headers.get("content-type")).toBe("application/json");
      expect(JSON.parse(String(calls[0].init.body))).toEqual(body);
    }
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ["completeSetup", () => api.completeSetup(), "/api/setup/complete"],
    ["saveThreadToMemory", () => api.saveThreadToMemory("c1"), "/api/threads/c1/memory"],
    ["requestTodoAgentTask", () => api.requestTodoAgentTask("td"), "/api/todos/td/agent-task"],
    ["restart through the gateway", () => api.restartService(), "/api/service/restart"],
  ])("%s posts without a body", async (_name, call, path) => {
    const { calls } = fakeFetch(reply(200, { ok: true, task: {}, item: {} }));
    await call();
    expect(calls[0]).toMatchObject({ url: base + path, init: { method: "POST" } });
    expect(calls[0].init.body).toBeUndefined();
  });

  it("uploads a grow import as raw bytes with its type and encoded name", async () => {
    const { calls } = fakeFetch(reply(200, { job_id: "j1" }));
    const file = new File(["x"], "メモ 1.txt");
    expect(await api.uploadGrowImport(file)).toBe("j1");
    expect(calls[0].url).toBe(`${base}/api/grow/import`);
    expect(calls[0].headers.get("content-type")).toBe("application/octet-stream");
    expect(calls[0].headers.get("x-filename")).toBe(encodeURIComponent("メモ 1.txt"));
    expect(calls[0].init.body).toBe(file);
  });
});

describe("answers the operations return", () => {
  it("fills missing lists, texts, counts and flags", async () => {
    fakeFetch(reply(200, { ok: true }));
    expect(await api.listModels()).toEqual({ chat: "", builder: "", available: [], providers: [] });
    expect(await api.exportData("/tmp/b.tgz")).toEqual({ ok: true, archive_path: "", byte_size: 0, size_label: "", items: [], warnings: [] });
    expect(await api.importData("/tmp/b.tgz")).toEqual({ ok: true, backup_path: null, entry_count: 0, restarting: false, dev_link: false });
    expect(await api.fetchRunnerTerminal("j")).toEqual({ alive: false, buffer: "" });
    expect(await api.listDiary()).toEqual({ items: [], reviews: [] });
    expect(await api.fetchRunnerJob("j")).toBeNull();
  });

  it("reads a focus note that is not text as empty", async () => {
    fakeFetch(reply(200, { note: 42 }));
    expect(await api.fetchFocusNote()).toBe("");
  });

  it("saveMemo returns the requested name when the gateway sends none, and the gateway's error on failure", async () => {
    fakeFetch(reply(200, { ok: true }));
    expect(await api.saveMemo("a.md", "x")).toBe("a.md");
    fakeFetch(reply(200, { ok: false }));
    await expect(api.saveMemo("a.md", "x")).rejects.toThrow("save failed");
  });

  it("fetchSkillView without a view throws", async () => {
    fakeFetch(reply(200, { ok: true }));
    await expect(api.fetchSkillView("s")).rejects.toThrow("view not available");
  });

  it.each([
    ["finish-turn on an older gateway gets the restart hint", "finish-turn", "Unknown Action: finish-turn", api.FINISH_TURN_UNKNOWN_TEXT],
    ["other actions keep the gateway's text", "accept", "unknown action: accept", "unknown action: accept"],
    ["finish-turn keeps other failures", "finish-turn", "task is running", "task is running"],
  ] as const)("%s", async (_name, action, error, shown) => {
    fakeFetch(reply(400, { ok: false, error }));
    await expect(api.agentTaskAction("t1", action)).rejects.toThrow(shown);
  });

  it("fetchFileText returns the body as text", async () => {
    fakeFetch(reply(200, "# plain markdown"));
    expect(await api.fetchFileText("/a.md")).toBe("# plain markdown");
  });
});
