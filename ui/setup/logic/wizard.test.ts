import { describe, expect, it, vi } from "vitest";
import {
  buildModelOptions,
  builderOptionLabel,
  defaultBuilderModel,
  defaultChatModel,
  finishSetup,
  keysToSave,
  nextStep,
  previousStep,
  type FinishDeps,
  type ModelEntryLike,
} from "./wizard";

const m = (over: Partial<ModelEntryLike> & { id: string }): ModelEntryLike => ({ type: "api", provider: "openai", enabled: true, ...over });

const models = [
  m({ id: "gpt", model: "gpt-5" }),
  m({ id: "off", model: "x", enabled: false }),
  m({ id: "claude", type: "cli", provider: "claude-code" }),
  m({ id: "local-llama", type: "ollama", provider: "ollama", model: "llama3" }),
];

describe("wizard steps", () => {
  it("moves forward and back", () => {
    expect([nextStep("welcome"), nextStep("providers"), previousStep("models"), previousStep("providers")]).toEqual([
      "providers",
      "models",
      "providers",
      "welcome",
    ]);
  });
});

describe("model options", () => {
  it("lists enabled models, then unregistered Ollama models", () => {
    expect(buildModelOptions(models, ["llama3", "qwen2"])).toEqual([
      { value: "gpt", label: "gpt — gpt-5", recommended: false },
      { value: "claude", label: "claude", recommended: true },
      { value: "local-llama", label: "local-llama — llama3", recommended: false },
      { value: "ollama:qwen2", label: "qwen2 (Ollama)", recommended: false },
    ]);
  });

  it("marks recommended builder options", () => {
    expect(builderOptionLabel({ value: "c", label: "c", recommended: true }, "(recommended)")).toBe("c  (recommended)");
    expect(builderOptionLabel({ value: "g", label: "g", recommended: false }, "(recommended)")).toBe("g");
  });

  it.each([
    ["stored chat model", "gpt", "gpt"],
    ["first option", "", "gpt"],
  ])("chat default: %s", (_n, stored, expected) => {
    expect(defaultChatModel(stored, buildModelOptions(models, []))).toBe(expected);
  });

  it("chat default is empty without options", () => {
    expect(defaultChatModel("", [])).toBe("");
  });

  it.each([
    [
      "codex xhigh first",
      [m({ id: "cc", type: "cli", provider: "claude-code", effort: "xhigh" }), m({ id: "cx", type: "cli", provider: "codex", effort: "xhigh" })],
      "gpt",
      "cx",
    ],
    ["then claude-code xhigh", [m({ id: "a" }), m({ id: "cc", type: "cli", provider: "claude-code", effort: "xhigh" })], "a", "cc"],
    ["a recommended option wins over the stored model", models, "gpt", "claude"],
    ["then the stored model", [m({ id: "a" }), m({ id: "b" })], "b", "b"],
    ["then the first option", [m({ id: "a" }), m({ id: "b" })], "", "a"],
    ["disabled xhigh models do not count", [m({ id: "cx", type: "cli", provider: "codex", effort: "xhigh", enabled: false }), m({ id: "a" })], "", "a"],
  ])("builder default: %s", (_n, list, stored, expected) => {
    expect(defaultBuilderModel(list, buildModelOptions(list, []), stored)).toBe(expected);
  });
});

describe("finishing", () => {
  function deps(over: Partial<FinishDeps> = {}): FinishDeps {
    return {
      saveEnvKeys: vi.fn(async () => ({})),
      setRoleModel: vi.fn(async () => {}),
      useOllamaModel: vi.fn(async () => {}),
      completeSetup: vi.fn(async () => {}),
      ...over,
    };
  }

  it("sends only non-blank trimmed keys", () => {
    expect(keysToSave({ ANTHROPIC_API_KEY: "  sk-ant-1 ", OPENAI_API_KEY: "   " })).toEqual({ ANTHROPIC_API_KEY: "sk-ant-1" });
    expect(keysToSave({ OPENAI_API_KEY: " " })).toBeNull();
  });

  it("with blank keys sends no key request, applies the choices and completes", async () => {
    const d = deps();
    const out = await finishSetup({ keys: { OPENAI_API_KEY: "  " }, chat: "ollama:qwen2:7b", builder: "claude" }, d);
    expect(out).toEqual({ ok: true });
    expect(d.saveEnvKeys).not.toHaveBeenCalled();
    expect(d.useOllamaModel).toHaveBeenCalledWith("chat", "qwen2:7b");
    expect(d.setRoleModel).toHaveBeenCalledWith("builder", "claude");
    expect(d.completeSetup).toHaveBeenCalledTimes(1);
  });

  it("applies nothing for empty choices and ignores a failing choice", async () => {
    const d = deps({ setRoleModel: vi.fn(async () => Promise.reject(new Error("unknown model"))) });
    expect(await finishSetup({ keys: {}, chat: "", builder: "gpt" }, d)).toEqual({ ok: true });
    expect(d.setRoleModel).toHaveBeenCalledTimes(1);
    expect(d.completeSetup).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["key save", { saveEnvKeys: vi.fn(async () => Promise.reject(new Error("disk full"))) }, "disk full", 0],
    ["completion", { completeSetup: vi.fn(async () => Promise.reject(new Error("HTTP 500"))) }, "HTTP 500", 1],
  ])("reports a failing %s", async (_n, over, message, applied) => {
    const d = deps(over);
    const out = await finishSetup({ keys: { OPENAI_API_KEY: "sk-1" }, chat: "gpt", builder: "" }, d);
    expect(out.ok).toBe(false);
    expect(!out.ok && (out.error as Error).message).toBe(message);
    expect(d.setRoleModel).toHaveBeenCalledTimes(applied);
  });
});
