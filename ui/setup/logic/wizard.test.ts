import { describe, expect, it, vi } from "vitest";
import {
  buildModelOptions,
  builderOptionLabel,
  entryAvailable,
  keptChoice,
  keysAtHand,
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
  type FinishDeps,
  type ModelEntryLike,
} from "./wizard";

const m = (over: Partial<ModelEntryLike> & { id: string }): ModelEntryLike => ({ type: "api", provider: "openai", enabled: true, ...over });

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

// The registry the stand-in seeds: two coding agents and an Anthropic model; chat on Claude Code, builder on Codex.
const seeded = [
  m({ id: "claude-code", type: "cli", provider: "claude-code", effort: "high" }),
  m({ id: "codex", type: "cli", provider: "codex", model: "gpt-5.6", effort: "xhigh" }),
  m({ id: "anthropic-sonnet", provider: "anthropic", model: "claude-sonnet-4-5" }),
];
const providers = [
  { id: "anthropic", label: "Anthropic", type: "api", default_model: "claude-sonnet-4-5" },
  { id: "openai", label: "OpenAI", type: "api", default_model: "gpt-5" },
  { id: "gemini", label: "Gemini", type: "api", default_model: "gemini-2.5-pro" },
];
const nothing = { cli: { codex: false, claude_code: false }, ollama: { running: false, models: [] as string[] }, keys: [] as string[] };
const having = (over: Partial<typeof nothing>) => ({ ...nothing, ...over });

describe("model options follow what the user has", () => {
  it.each([
    ["nothing", nothing, [], "", "", ""],
    ["only an OpenAI key", having({ keys: ["OPENAI_API_KEY"] }), ["add:openai"], "add:openai", "add:openai", ""],
    ["only an Anthropic key", having({ keys: ["ANTHROPIC_API_KEY"] }), ["anthropic-sonnet"], "anthropic-sonnet", "anthropic-sonnet", ""],
    ["a key of another kind", having({ keys: ["GITHUB_TOKEN"] }), [], "", "", ""],
    ["Claude Code found", having({ cli: { codex: false, claude_code: true } }), ["claude-code"], "claude-code", "claude-code", "claude-code"],
    [
      "both agents and a Gemini key",
      having({ cli: { codex: true, claude_code: true }, keys: ["GEMINI_API_KEY"] }),
      ["claude-code", "codex", "add:gemini"],
      "claude-code",
      "codex",
      "codex",
    ],
    [
      "Codex and an Anthropic key",
      having({ cli: { codex: true, claude_code: false }, keys: ["ANTHROPIC_API_KEY"] }),
      ["codex", "anthropic-sonnet"],
      "codex",
      "codex",
      "codex",
    ],
    ["a running Ollama server", having({ ollama: { running: true, models: ["qwen2"] } }), ["ollama:qwen2"], "ollama:qwen2", "ollama:qwen2", ""],
    ["an Ollama server that is not running", having({ ollama: { running: false, models: ["qwen2"] } }), [], "", "", ""],
  ])("%s", (_name, has, values, chat, builder, recommended) => {
    const options = buildModelOptions(seeded, providers, has);
    expect(options.map((o) => o.value)).toEqual(values);
    expect(defaultChatModel("claude-code", options)).toBe(chat);
    expect(defaultBuilderModel(seeded, options, "codex")).toBe(builder);
    expect(recommendedBuilderModel(seeded, options)).toBe(recommended);
  });

  it("labels new entries by provider and default model, registered Ollama models once, disabled entries never", () => {
    const list = [...seeded, m({ id: "local", type: "ollama", provider: "ollama", model: "llama3" }), m({ id: "off", provider: "gemini", enabled: false })];
    const options = buildModelOptions(list, providers, having({ keys: ["OPENAI_API_KEY", "GEMINI_API_KEY"], ollama: { running: true, models: ["llama3", "qwen2"] } }));
    expect(options).toEqual([
      { value: "local", label: "local — llama3", recommended: false },
      { value: "add:openai", label: "OpenAI — gpt-5", recommended: false },
      { value: "add:gemini", label: "Gemini — gemini-2.5-pro", recommended: false }, // its only entry is off
      { value: "ollama:qwen2", label: "qwen2 (Ollama)", recommended: false },
    ]);
    expect(entryAvailable(m({ id: "x", provider: "someone-new" }), nothing)).toBe(true);
    expect(entryAvailable(m({ id: "y", type: "ollama", provider: "ollama", model: "gone" }), having({ ollama: { running: true, models: ["qwen2"] } }))).toBe(false);
  });

  it("keeps the stored chat model and the user's picks while they can work", () => {
    const options = buildModelOptions(seeded, providers, having({ cli: { codex: true, claude_code: true }, keys: ["ANTHROPIC_API_KEY"] }));
    expect(defaultChatModel("anthropic-sonnet", options)).toBe("anthropic-sonnet");
    expect(defaultBuilderModel(seeded, options, "anthropic-sonnet")).toBe("codex"); // the recommendation wins over the stored builder
    expect(keptChoice("anthropic-sonnet", options, "codex")).toBe("anthropic-sonnet");
    expect(keptChoice("add:openai", options, "codex")).toBe("codex");
    expect(keptChoice(null, options, "codex")).toBe("codex");
  });

  it("marks only the recommended builder option", () => {
    const options = buildModelOptions(seeded, providers, having({ cli: { codex: true, claude_code: true } }));
    expect(options.map((o) => builderOptionLabel(o, recommendedBuilderModel(seeded, options), "(recommended)"))).toEqual([
      "claude-code",
      "codex — gpt-5.6  (recommended)",
    ]);
  });

  it("counts keys typed (non-blank) and stored", () => {
    expect(keysAtHand({ OPENAI_API_KEY: " sk ", GEMINI_API_KEY: "  " }, ["ANTHROPIC_API_KEY", "OPENAI_API_KEY"]).sort()).toEqual([
      "ANTHROPIC_API_KEY",
      "OPENAI_API_KEY",
    ]);
  });
});

describe("provider step", () => {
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
      addProviderModel: vi.fn(async (provider: string) => `${provider}-new`),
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

  it("adds one entry for a provider both roles take, before giving it the roles", async () => {
    const d = deps();
    expect(await finishSetup({ keys: { OPENAI_API_KEY: "sk-1" }, chat: "add:openai", builder: "add:openai" }, d)).toEqual({ ok: true });
    expect(d.addProviderModel).toHaveBeenCalledTimes(1);
    expect(vi.mocked(d.setRoleModel).mock.calls).toEqual([
      ["chat", "openai-new"],
      ["builder", "openai-new"],
    ]);
    expect(vi.mocked(d.saveEnvKeys).mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(d.addProviderModel).mock.invocationCallOrder[0]);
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
