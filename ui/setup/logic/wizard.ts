// The setup wizard: steps, model choices and what finishing sends.

export const WIZARD_STEPS = ["welcome", "providers", "models"] as const;
export type WizardStep = (typeof WIZARD_STEPS)[number];
export type CredentialTab = "cli" | "api" | "ollama";

export function nextStep(step: WizardStep): WizardStep {
  return step === "welcome" ? "providers" : "models";
}

export function previousStep(step: WizardStep): WizardStep {
  return step === "models" ? "providers" : "welcome";
}

export const API_KEY_PROVIDERS = [
  { env: "ANTHROPIC_API_KEY", label: "Anthropic", placeholder: "sk-ant-…" },
  { env: "OPENAI_API_KEY", label: "OpenAI", placeholder: "sk-…" },
  { env: "GEMINI_API_KEY", label: "Gemini", placeholder: "AIza…" },
] as const;

/** The members of a model entry the wizard reads. */
export interface ModelEntryLike {
  id: string;
  type: string;
  provider: string;
  model?: string | null;
  effort?: string | null;
  enabled: boolean;
}

export interface ModelOption {
  value: string;
  label: string;
  recommended: boolean;
}

export const OLLAMA_PREFIX = "ollama:";

/** Enabled models first, then the Ollama models not registered yet. */
export function buildModelOptions(models: readonly ModelEntryLike[], ollamaModels: readonly string[]): ModelOption[] {
  const enabled = models.filter((m) => m.enabled);
  const options: ModelOption[] = enabled.map((m) => ({
    value: m.id,
    label: m.model ? `${m.id} — ${m.model}` : m.id,
    recommended: m.type === "cli" && (m.provider === "codex" || m.provider === "claude-code"),
  }));
  const registered = new Set(enabled.map((m) => m.model).filter((v): v is string => !!v));
  for (const name of ollamaModels) {
    if (registered.has(name)) continue;
    options.push({ value: `${OLLAMA_PREFIX}${name}`, label: `${name} (Ollama)`, recommended: false });
  }
  return options;
}

export function defaultChatModel(stored: string, options: readonly ModelOption[]): string {
  return stored || options[0]?.value || "";
}

export function defaultBuilderModel(
  models: readonly ModelEntryLike[],
  options: readonly ModelOption[],
  stored: string,
): string {
  const enabled = models.filter((m) => m.enabled);
  return (
    enabled.find((m) => m.provider === "codex" && m.effort === "xhigh")?.id ||
    enabled.find((m) => m.provider === "claude-code" && m.effort === "xhigh")?.id ||
    options.find((o) => o.recommended)?.value ||
    stored ||
    options[0]?.value ||
    ""
  );
}

/** Label of a builder option: recommended ones get two spaces and the localised "(recommended)". */
export function builderOptionLabel(option: ModelOption, recommendedText: string): string {
  return option.recommended ? `${option.label}  ${recommendedText}` : option.label;
}

export type RoleApply =
  | { role: "chat" | "builder"; via: "ollama"; model: string }
  | { role: "chat" | "builder"; via: "model"; modelId: string };

export function roleApply(role: "chat" | "builder", value: string): RoleApply | null {
  if (value === "") return null;
  if (value.startsWith(OLLAMA_PREFIX)) return { role, via: "ollama", model: value.slice(OLLAMA_PREFIX.length) };
  return { role, via: "model", modelId: value };
}

/** The entered keys worth sending (trimmed, blank ones left out), or null when none. */
export function keysToSave(entered: Readonly<Record<string, string>>): Record<string, string> | null {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(entered)) {
    const trimmed = value.trim();
    if (trimmed !== "") out[name] = trimmed;
  }
  return Object.keys(out).length > 0 ? out : null;
}

export interface FinishDeps {
  saveEnvKeys(values: Record<string, string>): Promise<unknown>;
  setRoleModel(role: string, modelId: string): Promise<unknown>;
  useOllamaModel(role: string, model: string): Promise<unknown>;
  completeSetup(): Promise<unknown>;
}

/**
 * Finishing the wizard. On success the wizard closes; a failing key save or completion is
 * reported (the entries stay for another try), a failing model choice is ignored.
 */
export async function finishSetup(
  input: { keys: Readonly<Record<string, string>>; chat: string; builder: string },
  deps: FinishDeps,
): Promise<{ ok: true } | { ok: false; error: unknown }> {
  try {
    const keys = keysToSave(input.keys);
    if (keys) await deps.saveEnvKeys(keys);
    for (const apply of [roleApply("chat", input.chat), roleApply("builder", input.builder)]) {
      if (!apply) continue;
      try {
        if (apply.via === "ollama") await deps.useOllamaModel(apply.role, apply.model);
        else await deps.setRoleModel(apply.role, apply.modelId);
      } catch {
        // a model that cannot be applied does not stop the set-up
      }
    }
    await deps.completeSetup();
    return { ok: true };
  } catch (error) {
    return { ok: false, error };
  }
}
