import { describe, expect, it, vi } from "vitest";
import {
  buildModelOptions,
  builderOptionLabel,
  defaultBuilderModel,
  defaultChatModel,
  finishSetup,
  isMacPlatform,
  keysHintKey,
  keysToSave,
  nextStep,
  nothingConnected,
  previousStep,
  recommendedBuilderModel,
  tabForKey,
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

  it("marks only the one recommended builder option", () => {
    const list = [
      m({ id: "cc", type: "cli", provider: "claude-code" }),
      m({ id: "cx", type: "cli", provider: "codex", effort: "xhigh" }),
      m({ id: "gpt" }),
    ];
    const options = buildModelOptions(list, []);
    const recommended = recommendedBuilderModel(list, options);
    expect(options.map((o) => builderOptionLabel(o, recommended, "(recommended)"))).toEqual([
      "cc",
      "cx  (recommended)",
      "gpt",
    ]);
    // without a coding agent nothing is marked
    const plain = buildModelOptions([m({ id: "gpt" })], ["llama3"]);
    expect(plain.map((o) => builderOptionLabel(o, recommendedBuilderModel([], plain), "(rec)"))).toEqual([
      "gpt",
      "llama3 (Ollama)",
    ]);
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

describe("provider step", () => {
  it.each([
    ["cli", "ArrowRight", "api"],
    ["ollama", "ArrowRight", "cli"],
    ["cli", "ArrowLeft", "ollama"],
    ["api", "ArrowLeft", "cli"],
    ["api", "Home", "cli"],
    ["cli", "End", "ollama"],
    ["api", "Enter", null],
    ["api", "ArrowDown", null],
  ] as const)("tab %s + %s → %s", (from, key, to) => {
    expect(tabForKey(from, key)).toBe(to);
  });

  const mac = { platform: "MacIntel", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)" };
  const linux = { platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" };
  const iphone = { platform: "iPhone", userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)" };
  it.each([
    ["the desktop on a Mac", true, false, mac, "setup.keys_hint"],
    ["the desktop on Linux", true, false, linux, "setup.keys_hint_computer"],
    ["the desktop through a remote connection", true, true, mac, "setup.keys_hint_gateway"],
    ["a phone browser", false, false, iphone, "setup.keys_hint_gateway"],
    ["a browser on a Mac", false, false, mac, "setup.keys_hint_gateway"],
  ])("the key hint on %s", (_name, desktop, remote, nav, key) => {
    expect(keysHintKey({ desktop, remote, mac: isMacPlatform(nav) })).toBe(key);
  });

  const none = { cli: { codex: false, claude_code: false }, ollama: { running: false, models: [] }, entered: {}, stored: [] };
  it.each([
    ["nothing at all", {}, true],
    ["only blank keys typed", { entered: { OPENAI_API_KEY: "   " } }, true],
    ["Ollama running without models", { ollama: { running: true, models: [] } }, true],
    ["a stored key of another kind", { stored: ["GITHUB_TOKEN"] }, true],
    ["codex found", { cli: { codex: true, claude_code: false } }, false],
    ["Claude Code found", { cli: { codex: false, claude_code: true } }, false],
    ["Ollama serving a model", { ollama: { running: true, models: ["llama3"] } }, false],
    ["a key typed", { entered: { GEMINI_API_KEY: "AIza1" } }, false],
    ["a provider key already stored", { stored: ["ANTHROPIC_API_KEY"] }, false],
  ])("nothing connected with %s: %s", (_name, over, expected) => {
    expect(nothingConnected({ ...none, ...over })).toBe(expected);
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
