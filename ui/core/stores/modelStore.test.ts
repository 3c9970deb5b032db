import { describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import type { ModelEntry, ModelRegistry } from "../api";
import { createModelStore, effortLevels, modelLabel, type ModelStoreApi } from "./createModelStore";

const entry = (id: string, provider: string, options: Partial<ModelEntry> = {}): ModelEntry => ({
  id,
  type: "cli",
  provider,
  enabled: true,
  ...options,
});

function registry(overrides: Partial<ModelRegistry> = {}): ModelRegistry {
  return {
    chat: "claude",
    builder: "codex",
    available: [
      entry("claude", "claude-code", { model: "opus" }),
      entry("codex", "codex"),
      entry("gpt", "openai", { type: "api", model: "gpt-5", enabled: false }),
    ],
    providers: [{ id: "openai", label: "OpenAI", type: "api", needs_effort: false }],
    ...overrides,
  };
}

function setup(overrides: Partial<ModelStoreApi> = {}) {
  const base = {
    listModels: vi.fn(async () => registry()),
    setRoleModel: vi.fn(async () => undefined),
    addModel: vi.fn(async () => undefined),
    removeModel: vi.fn(async () => undefined),
    renameModel: vi.fn(async () => undefined),
    setModelEnabled: vi.fn(async () => undefined),
    reorderModels: vi.fn(async () => undefined),
  } satisfies ModelStoreApi;
  const api = { ...base, ...overrides } as typeof base;
  const store = createRoot(() => createModelStore(api));
  return { api, store };
}

const ids = (list: readonly ModelEntry[]) => list.map((e) => e.id);

describe("model store", () => {
  it("mirrors the registry and keeps it when a refresh fails", async () => {
    const { api, store } = setup();
    await store.refresh();
    expect(ids(store.available())).toEqual(["claude", "codex", "gpt"]);
    expect(ids(store.enabled())).toEqual(["claude", "codex"]);
    expect([store.chat(), store.builder()]).toEqual(["claude", "codex"]);
    expect(store.providers()).toHaveLength(1);
    expect([store.runnerAvailable("codex"), store.runnerAvailable("openai")]).toEqual([true, false]);

    api.listModels.mockRejectedValueOnce(new Error("listModels returned ok=false"));
    await expect(store.refresh()).resolves.toBeUndefined();
    expect(ids(store.available())).toEqual(["claude", "codex", "gpt"]);
  });

  it("applies a role at once and falls back to the gateway's assignment when the request fails", async () => {
    const { api, store } = setup();
    await store.refresh();
    const applying = store.apply("chat", "gpt");
    expect(store.chat()).toBe("gpt");
    await applying;
    expect(store.chat()).toBe("gpt");

    api.setRoleModel.mockRejectedValueOnce(new Error("unknown model"));
    await store.apply("builder", "gpt");
    expect(store.builder()).toBe("codex");
    expect(api.listModels).toHaveBeenCalledTimes(2);

    api.setRoleModel.mockRejectedValueOnce(new Error("down"));
    api.listModels.mockRejectedValueOnce(new Error("down"));
    await expect(store.apply("chat", "x")).resolves.toBeUndefined();
  });

  it("reorders locally, dropping unknown ids, and still sends the full list given", async () => {
    const { api, store } = setup();
    await store.refresh();
    await store.reorder(["codex", "ghost", "claude", "gpt"]);
    expect(ids(store.available())).toEqual(["codex", "claude", "gpt"]);
    expect(api.reorderModels).toHaveBeenCalledWith(["codex", "ghost", "claude", "gpt"]);
    expect(api.listModels).toHaveBeenCalledTimes(1);

    // An entry left out of the order is not lost locally.
    await store.reorder(["gpt", "claude"]);
    expect(ids(store.available())).toEqual(["gpt", "claude", "codex"]);

    api.reorderModels.mockRejectedValueOnce(new Error("reorder failed"));
    await store.reorder(["claude", "codex", "gpt"]);
    expect(ids(store.available())).toEqual(["claude", "codex", "gpt"]);
    expect(api.listModels).toHaveBeenCalledTimes(2);
  });

  describe("a slow refresh answer never replaces a newer state", () => {
    /** listModels answers held until the test releases them, in any order. */
    function heldAnswers() {
      const pending: { resolve: (r: ModelRegistry) => void; reject: (e: Error) => void }[] = [];
      const listModels = vi.fn(
        () => new Promise<ModelRegistry>((resolve, reject) => pending.push({ resolve, reject })),
      );
      return { listModels, pending };
    }
    const older = registry({ chat: "claude", available: [entry("claude", "claude-code")] });
    const newer = registry({ chat: "codex", available: [entry("claude", "claude-code"), entry("codex", "codex")] });

    it.each([
      ["the newer answer comes first", [1, 0], ["codex", ["claude", "codex"]]],
      ["the answers come in order", [0, 1], ["codex", ["claude", "codex"]]],
    ] as const)("two refreshes, %s", async (_name, order, [chat, list]) => {
      const held = heldAnswers();
      const { store } = setup({ listModels: held.listModels });
      const first = store.refresh();
      const second = store.refresh();
      const answers = [older, newer];
      for (const i of order) held.pending[i].resolve(answers[i]);
      await Promise.all([first, second]);
      expect([store.chat(), ids(store.available())]).toEqual([chat, list]);
    });

    it("an older answer still counts when the newer refresh failed", async () => {
      const held = heldAnswers();
      const { store } = setup({ listModels: held.listModels });
      const first = store.refresh();
      const second = store.refresh();
      held.pending[1].reject(new Error("down"));
      held.pending[0].resolve(newer);
      await Promise.all([first, second]);
      expect(store.chat()).toBe("codex");
    });

    it("keeps a role applied and an order made while the answer was on its way", async () => {
      const held = heldAnswers();
      const { store } = setup({ listModels: held.listModels });
      const loaded = store.refresh();
      held.pending[0].resolve(newer);
      await loaded;
      const asked = store.refresh();
      await store.apply("builder", "claude");
      await store.reorder(["codex", "claude"]);
      held.pending[1].resolve(newer);
      await asked;
      expect([store.chat(), store.builder(), ids(store.available())]).toEqual(["codex", "claude", ["codex", "claude"]]);
      // a refresh asked for afterwards takes the gateway's state again
      const again = store.refresh();
      held.pending[2].resolve(newer);
      await again;
      expect([store.builder(), ids(store.available())]).toEqual(["codex", ["claude", "codex"]]);
    });
  });

  const changes = [
    ["add", "addModel", (s: ReturnType<typeof setup>["store"]) => s.add({ provider: "ollama", model: "llama3", effort: null }), [{ provider: "ollama", model: "llama3", effort: null }]],
    ["remove", "removeModel", (s: ReturnType<typeof setup>["store"]) => s.remove("gpt"), ["gpt"]],
    ["rename", "renameModel", (s: ReturnType<typeof setup>["store"]) => s.rename("gpt", "gpt-main"), ["gpt", "gpt-main"]],
    ["toggleEnabled", "setModelEnabled", (s: ReturnType<typeof setup>["store"]) => s.toggleEnabled("gpt", true), ["gpt", true]],
  ] as const;

  it.each(changes)("%s calls %s, then re-reads the registry", async (_name, call, run, args) => {
    const { api, store } = setup();
    await run(store);
    expect(api[call]).toHaveBeenCalledWith(...args);
    expect(api.listModels).toHaveBeenCalledTimes(1);
  });

  it.each(changes)("%s passes its failure on without re-reading", async (_name, call, run) => {
    const { api, store } = setup({ [call]: vi.fn(async () => { throw new Error("model id taken"); }) });
    await expect(run(store)).rejects.toThrow("model id taken");
    expect(api.listModels).not.toHaveBeenCalled();
  });
});

describe("labels and effort levels", () => {
  it("labels an entry with its model name when it has one", () => {
    expect(modelLabel({ id: "claude", model: "opus" })).toBe("claude · opus");
    expect(modelLabel({ id: "local" })).toBe("local");
    expect(modelLabel({ id: "local", model: "" })).toBe("local");
  });

  it.each([
    ["codex", "", 5],
    ["codex", "gpt-5.6-codex", 5],
    ["codex", "gpt-5.5", 4],
    ["claude-code", "", 5],
    ["claude-code", "opus", 5],
    ["claude-code", "fable", 4],
    ["claude-code", "sonnet", 3],
    ["openai", "gpt-5", 0],
  ])("%s with model %j offers %i levels", (provider, model, count) => {
    expect(effortLevels(provider, model)).toEqual(["low", "medium", "high", "xhigh", "max"].slice(0, count));
  });
});
