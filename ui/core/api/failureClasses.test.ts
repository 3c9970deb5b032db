import { afterEach, describe, expect, it } from "vitest";
import { vi } from "vitest";
import { fakeFetch, reply } from "./fakeFetch";
import {
  countMentions,
  createMemoFromThread,
  deleteAgentTask,
  exportMemoPdf,
  fetchAgentSettings,
  fetchCliStatus,
  fetchGrowImportJob,
  fetchProject,
  finalizeMemo,
  listOllamaModels,
  listThreads,
  organizeThread,
  postJson,
  renameThread,
  saveThreadToMemory,
  updateSkillFromTemplate,
  agentTaskAction,
  checkoutAutoBranch,
  DEFAULT_AGENT_SETTINGS,
} from ".";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("S and S+ok", () => {
  it.each([
    ["ok without threads gives an empty list", reply(200, { ok: true }), { value: [] }],
    ["ok false with status 200 throws the fixed text", reply(200, { ok: false, error: "ignored" }), { error: "listThreads returned ok=false" }],
    ["threads are returned as sent", reply(200, { threads: [{ id: "a", extra: 1 }] }), { value: [{ id: "a", extra: 1 }] }],
  ])("listThreads: %s", async (_name, answer, expected) => {
    fakeFetch(answer);
    if ("error" in expected) await expect(listThreads()).rejects.toThrow(expected.error);
    else expect(await listThreads()).toEqual(expected.value);
  });

  it("listThreads throws HTTP 500 without reading the body", async () => {
    const answer = reply(500, { error: "server says" });
    fakeFetch(answer);
    await expect(listThreads()).rejects.toThrow(/^HTTP 500$/);
    expect(answer.bodyUsed).toBe(false);
  });

  it.each([
    ["missing filename uses the gateway's error", reply(200, { ok: true, error: "no memo made" }), "no memo made"],
    ["missing filename without error uses the fixed text", reply(200, {}), "createMemoFromThread returned ok=false"],
    ["ok false uses the gateway's error", reply(200, { ok: false, error: "too short" }), "too short"],
    ["non-2xx is the status error", reply(502, { error: "ignored" }), "HTTP 502"],
  ])("createMemoFromThread: %s", async (_name, answer, message) => {
    fakeFetch(answer);
    await expect(createMemoFromThread("c1")).rejects.toThrow(message);
  });

  it("saveThreadToMemory fails with the parser's error for an unreadable body", async () => {
    fakeFetch(reply(200, "<html>"));
    await expect(saveThreadToMemory("c1")).rejects.toThrow(SyntaxError);
  });
});

describe("E", () => {
  it.each([
    ["unreadable 500 body gives the status error", reply(500, "oops"), "HTTP 500"],
    ["ok false with error", reply(200, { ok: false, error: "locked" }), "locked"],
    ["missing result member without error", reply(200, { ok: true }), "HTTP 200"],
  ])("renameThread: %s", async (_name, answer, message) => {
    fakeFetch(answer);
    await expect(renameThread("c1", "t")).rejects.toThrow(message);
  });

  it("exportMemoPdf of notes.MD without a filename in the answer returns notes.pdf", async () => {
    fakeFetch(reply(200, { ok: true, path: "/Users/me/notes.pdf" }));
    expect(await exportMemoPdf("notes.MD", "Notes", "# n")).toEqual({ filename: "notes.pdf", path: "/Users/me/notes.pdf" });
  });

  it("exportMemoPdf without a path throws the gateway's error", async () => {
    fakeFetch(reply(200, { ok: true, error: "no printer" }));
    await expect(exportMemoPdf("a.md", "", "")).rejects.toThrow("no printer");
  });

  it("organizeThread gives nothing for status 400 and throws for 409", async () => {
    fakeFetch(reply(400, { ok: false, error: "too short" }));
    await expect(organizeThread("c1")).resolves.toBeNull();
    fakeFetch(reply(409, { ok: false, error: "busy" }));
    await expect(organizeThread("c1")).rejects.toThrow("busy");
    fakeFetch(reply(200, { ok: true, thread: { id: "c1", title: "T" } }));
    await expect(organizeThread("c1")).resolves.toMatchObject({ title: "T" });
  });

  it("updateSkillFromTemplate takes the error inside result when the body has none", async () => {
    fakeFetch(reply(409, { result: { error: "locally edited" } }));
    await expect(updateSkillFromTemplate("s")).rejects.toThrow("locally edited");
  });
});

describe("P and D", () => {
  it.each([
    ["an answer without ok counts as success", reply(200, { value: 1 }), { value: { value: 1 } }],
    ["ok false with error", reply(200, { ok: false, error: "nope" }), { error: "nope" }],
    ["ok false without error gives the status text", reply(200, { ok: false }), { error: "HTTP 200" }],
    ["non-2xx unreadable body", reply(404, "Not Found"), { error: "HTTP 404" }],
    ["an empty success body reads as an empty object", reply(200, ""), { value: {} }],
  ])("postJson: %s", async (_name, answer, expected) => {
    fakeFetch(answer);
    if ("error" in expected) await expect(postJson("/api/x")).rejects.toThrow(expected.error);
    else expect(await postJson("/api/x")).toEqual(expected.value);
  });

  it.each([
    ["needs task, else the fixed text", () => agentTaskAction("t", "approve"), reply(200, { ok: true, error: "x" }), "action failed"],
    ["needs several members, else error", () => checkoutAutoBranch("t"), reply(200, { task: {}, branch: "b", error: "dirty tree" }), "dirty tree"],
    ["needs several members, else the fixed text", () => checkoutAutoBranch("t"), reply(200, { task: {} }), "checkout failed"],
  ])("P %s", async (_name, call, answer, message) => {
    fakeFetch(answer);
    await expect(call()).rejects.toThrow(message);
  });

  it.each([
    ["non-JSON 200 body", reply(200, "deleted"), true],
    ["ok false", reply(200, { ok: false, error: "running" }), false],
    ["ok true", reply(200, { ok: true }), true],
  ])("deleteAgentTask: %s → %s", async (_name, answer, expected) => {
    fakeFetch(answer);
    expect(await deleteAgentTask("t1")).toBe(expected);
  });

  it("deleteAgentTask throws the status error for a non-2xx answer", async () => {
    fakeFetch(reply(404, { ok: false }));
    await expect(deleteAgentTask("t1")).rejects.toThrow("HTTP 404");
  });
});

describe("N", () => {
  const operations: Array<[string, () => Promise<unknown>, unknown]> = [
    ["countMentions", () => countMentions(), 0],
    ["fetchCliStatus", () => fetchCliStatus(), { codex: false, claude_code: false }],
    ["listOllamaModels", () => listOllamaModels(), { running: false, models: [] }],
    ["finalizeMemo", () => finalizeMemo("a.md"), null],
    ["fetchGrowImportJob", () => fetchGrowImportJob("j"), null],
    ["fetchProject", () => fetchProject("p"), null],
  ];

  it.each(operations)("%s never rejects when the gateway is down", async (_name, call, fallback) => {
    fakeFetch(new TypeError("Failed to fetch"));
    await expect(call()).resolves.toEqual(fallback);
  });

  it.each(operations)("%s gives its fallback for a non-2xx status", async (_name, call, fallback) => {
    fakeFetch(reply(500, { ok: true, count: 3, codex: true, running: true, job: {}, project: {} }));
    await expect(call()).resolves.toEqual(fallback);
  });

  it("finalizeMemo gives nothing for ok false and the members otherwise", async () => {
    fakeFetch(reply(200, { ok: false, title: "x" }));
    expect(await finalizeMemo("a.md")).toBeNull();
    fakeFetch(reply(200, { title: "Trip" }));
    expect(await finalizeMemo("a.md")).toEqual({ title: "Trip", tags: [] });
  });
});

describe("fetchAgentSettings", () => {
  it("returns the defaults when the answer has no settings", async () => {
    fakeFetch(reply(200, { ok: true }));
    expect(await fetchAgentSettings()).toEqual(DEFAULT_AGENT_SETTINGS);
    expect(DEFAULT_AGENT_SETTINGS).toMatchObject({ default_provider: "claude-code", max_repair_attempts: 2, theme_preference: "system" });
  });

  it("fills members the gateway left out", async () => {
    fakeFetch(reply(200, { settings: { default_provider: "codex", auto_verify: false } }));
    expect(await fetchAgentSettings()).toEqual({ ...DEFAULT_AGENT_SETTINGS, default_provider: "codex", auto_verify: false });
  });
});
