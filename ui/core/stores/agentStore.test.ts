import { afterEach, describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import type { AgentTask, Briefing, DiscussionMessage, ProjectDetail } from "../api";
import { createAgentStore, readSeenList, SEEN_TASKS_KEY, type AgentStoreApi, type TerminalEvent } from "./createAgentStore";

const DEFAULTS = {
  morning_suggestions_enabled: true,
  auto_run_suggestions: false,
  auto_verify: true,
  auto_accept_on_pass: true,
  max_repair_attempts: 2,
  morning_research: true,
  default_provider: "claude-code",
  default_model: "",
  default_effort: "",
  theme_preference: "system",
};

const task = (id: string, status: string, title = "") => ({ id, status, title }) as AgentTask;
const line = (id: string, role: string, content: string) => ({ id, task_id: "t1", role, content, created_at: "x" }) as DiscussionMessage;
const briefingAt = (generated_at: string) => ({ id: "b", generated_at }) as Briefing;

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function memoryStorage(initial?: string) {
  const values = new Map<string, string>();
  if (initial !== undefined) values.set(SEEN_TASKS_KEY, initial);
  return {
    values,
    getItem: (key: string) => values.get(key) ?? null,
    setItem: vi.fn((key: string, value: string) => void values.set(key, value)),
  };
}

function fakeApi(overrides: Partial<AgentStoreApi> = {}) {
  return {
    listMentions: vi.fn(async () => [{ title: "m" }]),
    countMentions: vi.fn(async () => 3),
    listAgentTasks: vi.fn(async () => [task("t1", "draft")]),
    listConnections: vi.fn(async () => ({ connections: [], providers: [] })),
    fetchLatestBriefing: vi.fn(async () => null),
    fetchAgentSettings: vi.fn(async () => ({ ...DEFAULTS, default_provider: "codex" })),
    fetchProject: vi.fn(async () => null),
    refreshProjectSummary: vi.fn(async (id: string) => ({ label: id }) as ProjectDetail),
    fetchDiscussion: vi.fn(async () => [] as DiscussionMessage[]),
    discussAgentTask: vi.fn(async () => ({ messages: [] as DiscussionMessage[] })),
    generateBriefing: vi.fn(async () => undefined),
    ...overrides,
  } satisfies AgentStoreApi;
}

function makeStore(options: { api?: Partial<AgentStoreApi>; stored?: string } = {}) {
  const api = fakeApi(options.api);
  const storage = memoryStorage(options.stored);
  const store = createRoot(() =>
    createAgentStore({ api, defaultSettings: DEFAULTS, storage, t: (key) => `<${key}>` }),
  );
  return { api, storage, store };
}

type Store = ReturnType<typeof makeStore>["store"];

const stored = (storage: ReturnType<typeof memoryStorage>) => JSON.parse(storage.values.get(SEEN_TASKS_KEY) ?? "null");

afterEach(() => vi.useRealTimers());

describe("seen-task list", () => {
  it.each([
    ["missing", undefined, []],
    ["not JSON", "{oops", []],
    ["a JSON object", '{"t1:draft":true}', []],
    ["an array with a non-text", '["t1:draft", 5, null]', ["t1:draft"]],
  ])("reads a stored list that is %s", (_name, raw, expected) => {
    expect(readSeenList(memoryStorage(raw))).toEqual(expected);
  });

  it("a task seen in one attention status is unseen again in another, and marks persist", async () => {
    const { store, storage } = makeStore({
      stored: '["t1:draft"]',
      api: { listAgentTasks: async () => [task("t1", "review_required"), task("t2", "draft"), task("t3", "running")] },
    });
    await store.refreshTasks();
    expect(store.isUnseen(task("t1", "draft"))).toBe(false);
    expect(store.isUnseen(task("t1", "review_required"))).toBe(true);
    expect(store.isUnseen(task("t3", "running"))).toBe(false);
    expect(store.unseenCount()).toBe(2);

    store.markSeen(task("t1", "review_required"));
    store.markSeen(task("t1", "review_required"));
    expect(store.unseenCount()).toBe(1);
    expect(stored(storage)).toEqual(["t1:draft", "t1:review_required"]);

    store.markUnseen(task("t1", "review_required"));
    expect(stored(storage)).toEqual(["t1:draft"]);
    expect(store.unseenCount()).toBe(2);
  });

  it("refreshTasks prunes marks of vanished tasks by the id before the last colon, writing only on change", async () => {
    const { store, storage } = makeStore({
      stored: '["a:b:draft", "gone:draft", "t1:approval_required"]',
      api: { listAgentTasks: async () => [task("a:b", "draft"), task("t1", "draft")] },
    });
    await store.refreshTasks();
    expect(stored(storage)).toEqual(["a:b:draft", "t1:approval_required"]);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    await store.refreshTasks();
    expect(storage.setItem).toHaveBeenCalledTimes(1);
  });

  it("keeps working when storage refuses to write", () => {
    const api = fakeApi();
    const storage = { getItem: () => null, setItem: () => { throw new Error("quota"); } };
    const store = createRoot(() => createAgentStore({ api, defaultSettings: DEFAULTS, storage, t: (k) => k }));
    store.markSeen(task("t1", "draft"));
    expect(store.isUnseen(task("t1", "draft"))).toBe(false);
  });
});

describe("refreshes", () => {
  it("refreshAll loads mentions, tasks, connections and briefing but not the settings", async () => {
    const { store, api } = makeStore({
      api: { fetchLatestBriefing: async () => briefingAt("2024-05-01T07:00:00Z"), listConnections: async () => ({ connections: [{ id: "c1" } as never], providers: [{ provider: "github" } as never] }) },
    });
    await store.refreshAll();
    expect(store.mentions()).toEqual([{ title: "m" }]);
    expect(store.unread()).toBe(3);
    expect(store.tasks().map((t) => t.id)).toEqual(["t1"]);
    expect(store.connections()).toEqual([{ id: "c1" }]);
    expect(store.providers()).toEqual([{ provider: "github" }]);
    expect(store.briefing()?.generated_at).toBe("2024-05-01T07:00:00Z");
    expect(api.fetchAgentSettings).not.toHaveBeenCalled();
    expect(store.settings().default_provider).toBe("claude-code");
    await store.refreshSettings();
    expect(store.settings().default_provider).toBe("codex");
  });

  it("a failing refresh keeps the previous state and never rejects", async () => {
    let fail = false;
    const maybe = <T>(value: T) => async () => {
      if (fail) throw new Error("gateway down");
      return value;
    };
    const { store } = makeStore({
      api: {
        listMentions: maybe([{ title: "m" }]),
        listAgentTasks: maybe([task("t1", "draft")]),
        listConnections: maybe({ connections: [{ id: "c1" } as never], providers: [] }),
        fetchLatestBriefing: maybe(briefingAt("1")),
        fetchAgentSettings: maybe({ ...DEFAULTS, theme_preference: "dark" }),
      },
    });
    await store.refreshAll();
    await store.refreshSettings();
    fail = true;
    await expect(store.refreshAll()).resolves.toBeUndefined();
    await expect(store.refreshSettings()).resolves.toBeUndefined();
    expect(store.mentions()).toHaveLength(1);
    expect(store.unread()).toBe(3);
    expect(store.tasks()).toHaveLength(1);
    expect(store.connections()).toHaveLength(1);
    expect(store.briefing()?.generated_at).toBe("1");
    expect(store.settings().theme_preference).toBe("dark");
  });

  // Each row: the operation to stub, two answers (older, newer), the refresh, and what the store shows.
  it.each([
    ["tasks", "listAgentTasks", [task("old", "draft")], [task("new", "draft")], "refreshTasks", (s: Store) => s.tasks()[0].id],
    ["connections", "listConnections", { connections: [{ id: "old" }], providers: [] }, { connections: [{ id: "new" }], providers: [] }, "refreshConnections", (s: Store) => s.connections()[0].id],
    ["briefing", "fetchLatestBriefing", briefingAt("old"), briefingAt("new"), "refreshBriefing", (s: Store) => s.briefing()?.generated_at],
    ["settings", "fetchAgentSettings", { ...DEFAULTS, theme_preference: "old" }, { ...DEFAULTS, theme_preference: "new" }, "refreshSettings", (s: Store) => s.settings().theme_preference],
    ["mentions", "listMentions", [{ title: "old" }], [{ title: "new" }], "refreshMentions", (s: Store) => s.mentions()[0].title],
  ] as const)("a slow %s answer never replaces a newer one", async (_name, operation, older, newer, refresh, shown) => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let call = 0;
    const { store } = makeStore({ api: { [operation]: () => answers[call++].promise } });
    const first = store[refresh]();
    const second = store[refresh]();
    answers[1].resolve(newer);
    await second;
    answers[0].resolve(older);
    await first;
    expect(shown(store)).toBe("new");

    // In arrival order both apply; the last one shows.
    call = 0;
    answers.splice(0, 2, deferred<unknown>(), deferred<unknown>());
    const a = store[refresh]();
    const b = store[refresh]();
    answers[0].resolve(older);
    await a;
    expect(shown(store)).toBe("old");
    answers[1].resolve(newer);
    await b;
    expect(shown(store)).toBe("new");
  });

  it("refreshProjectDetail asks nothing for an empty id and keeps a project that came back", async () => {
    const { store, api } = makeStore({ api: { fetchProject: vi.fn(async (id: string) => (id === "p1" ? ({ label: "P1" } as ProjectDetail) : null)) } });
    expect(await store.refreshProjectDetail("")).toBeNull();
    expect(api.fetchProject).not.toHaveBeenCalled();
    expect((await store.refreshProjectDetail("p1"))?.label).toBe("P1");
    expect(await store.refreshProjectDetail("p2")).toBeNull();
    expect(store.projectDetail("p1")?.label).toBe("P1");
    expect(store.projectDetail("p2")).toBeNull();
  });
});

describe("discussions", () => {
  it("refreshDiscussion leaves a discussion nobody opened alone", async () => {
    const { store, api } = makeStore();
    await store.refreshDiscussion("t1");
    expect(api.fetchDiscussion).not.toHaveBeenCalled();
    await store.loadDiscussion("t1");
    await store.loadDiscussion("t1");
    expect(api.fetchDiscussion).toHaveBeenCalledTimes(1);
    await store.refreshDiscussion("t1");
    expect(api.fetchDiscussion).toHaveBeenCalledTimes(2);
  });

  it("a failed load keeps the error and lets the next load try again", async () => {
    const fetchDiscussion = vi.fn().mockRejectedValueOnce(new Error("HTTP 502")).mockResolvedValueOnce([line("m1", "assistant", "hi")]);
    const { store } = makeStore({ api: { fetchDiscussion } });
    await store.loadDiscussion("t1");
    expect([store.discussionError("t1"), store.discussionLoading("t1")]).toEqual(["HTTP 502", false]);
    await store.loadDiscussion("t1");
    expect(store.discussionError("t1")).toBeNull();
    expect(store.discussionMessages("t1").map((m) => m.content)).toEqual(["hi"]);
  });

  it("an attachment-only send shows and sends the placeholder; a second send while pending does nothing", async () => {
    const answer = deferred<{ messages: DiscussionMessage[] }>();
    const discussAgentTask = vi.fn(() => answer.promise);
    const { store, api } = makeStore({ api: { discussAgentTask } });
    const images = [{ dataUrl: "data:image/png;base64,AA", mimeType: "image/png", filename: "a.png" }] as never[];
    const sending = store.sendDiscussion("t1", "", { attachments: { images } });
    expect(store.discussionMessages("t1").map((m) => [m.id, m.role, m.content])).toEqual([["local-0", "user", "(添付ファイル)"]]);
    expect(store.discussionPending("t1")).toBe(true);
    await store.sendDiscussion("t1", "again");
    expect(discussAgentTask).toHaveBeenCalledTimes(1);
    expect(discussAgentTask).toHaveBeenCalledWith("t1", "(添付ファイル)", { files: [], images });

    answer.resolve({ messages: [line("u", "user", "(添付ファイル)"), line("a", "assistant", "Looks good")] });
    await sending;
    expect(store.discussionMessages("t1").map((m) => m.content)).toEqual(["(添付ファイル)", "Looks good"]);
    expect(store.discussionPending("t1")).toBe(false);
    expect(api.listAgentTasks).toHaveBeenCalledTimes(1);
  });

  it("shows the display message instead of the sent text, and does nothing for blank text without attachments", async () => {
    const { store, api } = makeStore({ api: { discussAgentTask: vi.fn(() => new Promise<never>(() => undefined)) } });
    await store.sendDiscussion("t1", "  \n ");
    expect(api.discussAgentTask).not.toHaveBeenCalled();
    void store.sendDiscussion("t1", "  please retry  ", { displayMessage: "Retry" });
    expect(store.discussionMessages("t1").map((m) => m.content)).toEqual(["Retry"]);
    expect(api.discussAgentTask).toHaveBeenCalledWith("t1", "please retry", { files: [], images: [] });
  });

  it("a failed send becomes an assistant line with the failure text", async () => {
    const { store } = makeStore({ api: { discussAgentTask: vi.fn(async () => { throw new Error("discuss failed"); }) } });
    await store.sendDiscussion("t1", "hello");
    expect(store.discussionMessages("t1").map((m) => [m.id, m.role, m.content])).toEqual([
      ["local-0", "user", "hello"],
      ["err-1", "assistant", "discuss failed"],
    ]);
    expect([store.discussionPending("t1"), store.discussionError("t1")]).toEqual([false, "discuss failed"]);
  });

  it("a reload that answers while a send is pending keeps the user's newest line", async () => {
    const load = deferred<DiscussionMessage[]>();
    const fetchDiscussion = vi.fn().mockResolvedValueOnce([line("m1", "assistant", "old")]).mockReturnValueOnce(load.promise);
    const { store } = makeStore({ api: { fetchDiscussion, discussAgentTask: vi.fn(() => new Promise<never>(() => undefined)) } });
    await store.loadDiscussion("t1");
    const reload = store.refreshDiscussion("t1");
    void store.sendDiscussion("t1", "new question");
    load.resolve([line("m1", "assistant", "old")]);
    await reload;
    expect(store.discussionMessages("t1").map((m) => m.content)).toEqual(["old", "new question"]);
    expect(store.discussionLoading("t1")).toBe(false);
  });

  it("a reload that started before a send and answers after it does not overwrite the newer conversation", async () => {
    const load = deferred<DiscussionMessage[]>();
    const fetchDiscussion = vi.fn().mockResolvedValueOnce([]).mockReturnValueOnce(load.promise);
    const discussAgentTask = vi.fn(async () => ({ messages: [line("u", "user", "q"), line("a", "assistant", "answer")] }));
    const { store } = makeStore({ api: { fetchDiscussion, discussAgentTask } });
    await store.loadDiscussion("t1");
    const reload = store.refreshDiscussion("t1");
    await store.sendDiscussion("t1", "q");
    load.resolve([]);
    await reload;
    expect(store.discussionMessages("t1").map((m) => m.content)).toEqual(["q", "answer"]);
    expect(store.discussionLoading("t1")).toBe(false);
  });
});

describe("morning briefing generation", () => {
  it("ends after 12 minutes with the timeout text when no new briefing appears", async () => {
    vi.useFakeTimers();
    const { store, api } = makeStore({ api: { fetchLatestBriefing: vi.fn(async () => briefingAt("old")) } });
    const run = store.generateMorning(" focus on docs ", "p1", { provider: "codex" });
    expect(store.morningBusy()).toBe(true);
    expect(await store.generateMorning()).toBe("busy");
    await vi.advanceTimersByTimeAsync(0);
    expect(api.generateBriefing).toHaveBeenCalledTimes(1);
    expect(api.generateBriefing).toHaveBeenCalledWith(" focus on docs ", "p1", { provider: "codex" });
    await vi.advanceTimersByTimeAsync(719_999);
    expect(store.morningBusy()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(await run).toBe("timeout");
    expect(store.morningBusy()).toBe(false);
    expect(store.morningError()).toBe("<agent.generate_timeout>");
    expect(api.fetchLatestBriefing).toHaveBeenCalledTimes(1 + 144);
  });

  it("finishes when a briefing with a new stamp arrives and reloads the tasks", async () => {
    vi.useFakeTimers();
    const fetchLatestBriefing = vi.fn().mockResolvedValueOnce(null).mockResolvedValueOnce(null).mockResolvedValue(briefingAt("new"));
    const { store, api } = makeStore({ api: { fetchLatestBriefing } });
    const run = store.generateMorning();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await run).toBe("done");
    expect(store.briefing()?.generated_at).toBe("new");
    expect(api.listAgentTasks).toHaveBeenCalledTimes(1);
    expect([store.morningBusy(), store.morningError()]).toEqual([false, null]);
  });

  it("finishes as soon as the live channel's new briefing is fetched, without waiting for the next check", async () => {
    vi.useFakeTimers();
    const fetchLatestBriefing = vi.fn(async () => briefingAt("old"));
    const { store, api } = makeStore({ api: { fetchLatestBriefing } });
    const run = store.generateMorning();
    await vi.advanceTimersByTimeAsync(0);
    expect(api.generateBriefing).toHaveBeenCalledTimes(1);
    fetchLatestBriefing.mockResolvedValue(briefingAt("new"));
    await store.refreshBriefing();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.morningBusy()).toBe(false);
    expect(await run).toBe("done");
    expect(fetchLatestBriefing).toHaveBeenCalledTimes(2);
  });

  it("shows why the generation request failed", async () => {
    const { store } = makeStore({ api: { generateBriefing: vi.fn(async () => { throw new Error("no model configured"); }) } });
    expect(await store.generateMorning()).toBe("failed");
    expect([store.morningBusy(), store.morningError()]).toEqual([false, "no model configured"]);
  });
});

describe("projects and terminal relay", () => {
  it("runs one summary regeneration per project and keeps the held detail when it fails", async () => {
    const answer = deferred<ProjectDetail>();
    const refreshProjectSummary = vi.fn().mockReturnValueOnce(answer.promise).mockRejectedValueOnce(new Error("summary failed"));
    const { store } = makeStore({ api: { refreshProjectSummary } });
    const first = store.regenerateProject("p1");
    expect(store.projectSummaryRunning("p1")).toBe(true);
    expect(await store.regenerateProject("p1")).toBeNull();
    answer.resolve({ label: "fresh" } as ProjectDetail);
    expect((await first)?.label).toBe("fresh");
    expect(store.projectSummaryRunning("p1")).toBe(false);
    expect(await store.regenerateProject("p1")).toBeNull();
    expect(store.projectDetail("p1")?.label).toBe("fresh");
    expect(refreshProjectSummary).toHaveBeenCalledTimes(2);
  });

  it("remembers the tab per project, defaulting to overview", () => {
    const { store } = makeStore();
    store.setProjectActiveTab("p1", "timeline");
    store.setProjectActiveTab("p1", "");
    expect([store.projectActiveTab("p1"), store.projectActiveTab("p2")]).toEqual(["timeline", "overview"]);
  });

  it("relays terminal events to every listener despite a failing one, until it unsubscribes", () => {
    const { store } = makeStore();
    const got: TerminalEvent[] = [];
    store.onTerminalEvent(() => {
      throw new Error("view gone");
    });
    const stop = store.onTerminalEvent((e) => got.push(e));
    store.emitTerminalEvent({ kind: "data", jobId: "j1", data: "ls\r\n" });
    stop();
    store.emitTerminalEvent({ kind: "exit", jobId: "j1", exitCode: 0 });
    expect(got).toEqual([{ kind: "data", jobId: "j1", data: "ls\r\n" }]);
  });
});
