// Rules of the models section: the registered rows' sub-line, the add form's
// suggestions and effort, and the proposal-run defaults with their narrowing.
import { effortLevels, type ModelEntry } from "../../core/stores/modelStore";
import { RUNNER_MODELS, RUNNER_PROVIDERS as SHARED_PROVIDERS } from "../../core/runnerChoices";

export interface Choice {
  value: string;
  label: string;
}

const pairs = (...items: [string, string][]): Choice[] => items.map(([value, label]) => ({ value, label }));

const CODEX_SUGGESTIONS = pairs(["gpt-5.6-sol", "GPT-5.6 Sol"], ["gpt-5.6-terra", "GPT-5.6 Terra"], ["gpt-5.6-luna", "GPT-5.6 Luna"]);

const SUGGESTIONS: Record<string, Choice[]> = {
  codex: CODEX_SUGGESTIONS,
  openai: [
    ...CODEX_SUGGESTIONS,
    ...pairs(["gpt-5.5", "GPT-5.5"], ["gpt-5.4", "GPT-5.4"], ["gpt-5.4-mini", "GPT-5.4 Mini"], ["gpt-5.4-nano", "GPT-5.4 Nano"]),
  ],
  "claude-code": pairs(["fable", "Fable"], ["opus", "Opus"], ["sonnet", "Sonnet"]),
  anthropic: pairs(
    ["claude-fable-5", "Claude Fable 5"],
    ["claude-opus-4-8", "Claude Opus 4.8"],
    ["claude-sonnet-5", "Claude Sonnet 5"],
    ["claude-haiku-4-5-20251001", "Claude Haiku 4.5"],
    ["claude-opus-4-7", "Claude Opus 4.7"],
    ["claude-sonnet-4-6", "Claude Sonnet 4.6"],
  ),
  gemini: pairs(
    ["gemini-3.5-flash", "Gemini 3.5 Flash"],
    ["gemini-3.1-pro-preview", "Gemini 3.1 Pro Preview"],
    ["gemini-3.1-flash-lite", "Gemini 3.1 Flash-Lite"],
    ["gemini-3-flash-preview", "Gemini 3 Flash Preview"],
    ["gemini-2.5-pro", "Gemini 2.5 Pro"],
    ["gemini-2.5-flash", "Gemini 2.5 Flash"],
    ["gemini-2.5-flash-lite", "Gemini 2.5 Flash-Lite"],
  ),
};

/** Vendor model names offered for the add form's name field. */
export function nameSuggestions(provider: string, ollamaModels: readonly string[]): Choice[] {
  if (provider === "ollama") return ollamaModels.map((name) => ({ value: name, label: name }));
  return SUGGESTIONS[provider] ?? [];
}

/** "provider / model / effort=x", from the parts that are set. */
export function modelSubline(entry: Pick<ModelEntry, "provider" | "type" | "model" | "effort">): string {
  return [entry.provider || entry.type, entry.model ?? "", entry.effort ? `effort=${entry.effort}` : ""]
    .filter((part) => part !== "")
    .join(" / ");
}

/** The chosen effort while it stays offered for the provider and the (typed or default) model; else empty. */
export function keptEffort(effort: string, provider: string, typedName: string, defaultModel: string | undefined): string {
  if (!effort) return "";
  const model = typedName.trim() || defaultModel || "";
  return effortLevels(provider, model).includes(effort) ? effort : "";
}

/** The add request: provider, the trimmed name when given, the effort only where the provider takes one. */
export function newEntry(provider: string, name: string, effort: string, needsEffort: boolean): { provider: string; model?: string; effort?: string } {
  const entry: { provider: string; model?: string; effort?: string } = { provider };
  if (name.trim()) entry.model = name.trim();
  if (needsEffort && effort) entry.effort = effort;
  return entry;
}

/** Which roles an entry holds. */
export function rolesHeld(id: string, chat: string, builder: string): ("chat" | "builder")[] {
  return [...(chat === id ? (["chat"] as const) : []), ...(builder === id ? (["builder"] as const) : [])];
}

/** The ids with the entry at `index` swapped with its neighbour; null when it cannot move. */
export function movedOrder(ids: readonly string[], index: number, step: -1 | 1): string[] | null {
  const target = index + step;
  if (index < 0 || index >= ids.length || target < 0 || target >= ids.length) return null;
  const next = [...ids];
  [next[index], next[target]] = [next[target], next[index]];
  return next;
}

// Proposal-run defaults.

export const RUNNER_PROVIDERS: Choice[] = [...SHARED_PROVIDERS];

/** Model choices of a coding agent; the empty value is its default (for Codex its label is a message key). */
export function runnerModelChoices(provider: string): Choice[] {
  const models = RUNNER_MODELS[provider === "codex" ? "codex" : "claude-code"];
  return models.map((m) => (provider === "codex" && m.value === "" ? { value: "", label: "preferences.run_model_default" } : { ...m }));
}

/** The coding agents that can run: those with an enabled command-line entry. */
export function offeredRunners(enabled: readonly Pick<ModelEntry, "type" | "provider">[]): Choice[] {
  return RUNNER_PROVIDERS.filter((p) => enabled.some((e) => e.type === "cli" && e.provider === p.value));
}

export interface RunDefaults {
  provider: string;
  model: string;
  effort: string;
}

export type RunPatch = Partial<Record<"default_provider" | "default_model" | "default_effort", string>>;

/**
 * The defaults as the block shows them: the saved ones while their provider
 * can run; else the first provider that can, with its own default model and
 * effort (a saved choice for an agent that cannot run is never offered).
 */
export function effectiveRunDefaults(saved: RunDefaults, offered: readonly Choice[]): RunDefaults {
  if (offered.length === 0 || offered.some((p) => p.value === saved.provider)) return saved;
  return { provider: offered[0].value, model: "", effort: "" };
}

/** A change made on the shown defaults: when they are not the saved ones, the shown provider is saved with it. */
export function patchShown(saved: RunDefaults, shown: RunDefaults, patch: RunPatch): RunPatch {
  return shown.provider === saved.provider ? patch : { default_provider: shown.provider, default_model: shown.model, default_effort: shown.effort, ...patch };
}

/** Choosing a provider clears model and effort, and all three are saved. */
export function chooseRunProvider(provider: string): { next: RunDefaults; patch: RunPatch } {
  return {
    next: { provider, model: "", effort: "" },
    patch: { default_provider: provider, default_model: "", default_effort: "" },
  };
}

/** Choosing a model keeps the effort only while it is offered for the new model. */
export function chooseRunModel(current: RunDefaults, model: string): { next: RunDefaults; patch: RunPatch } {
  if (current.effort && !effortLevels(current.provider, model).includes(current.effort)) {
    return { next: { ...current, model, effort: "" }, patch: { default_model: model, default_effort: "" } };
  }
  return { next: { ...current, model }, patch: { default_model: model } };
}
