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

export const CREDENTIAL_TABS: readonly CredentialTab[] = ["cli", "api", "ollama"];

/** The tab a key press in the tab row moves to (arrows wrap around), or null for other keys. */
export function tabForKey(current: CredentialTab, key: string): CredentialTab | null {
  const at = CREDENTIAL_TABS.indexOf(current);
  const last = CREDENTIAL_TABS.length - 1;
  switch (key) {
    case "ArrowRight":
      return CREDENTIAL_TABS[at === last ? 0 : at + 1];
    case "ArrowLeft":
      return CREDENTIAL_TABS[at === 0 ? last : at - 1];
    case "Home":
      return CREDENTIAL_TABS[0];
    case "End":
      return CREDENTIAL_TABS[last];
    default:
      return null;
  }
}

export type KeysHintKey = "setup.keys_hint" | "setup.keys_hint_computer" | "setup.keys_hint_gateway";

/**
 * Where the keys end up, said truthfully: on the desktop (local gateway) the Mac or the
 * computer itself; in a browser, on a phone or through a remote connection, the computer
 * the gateway runs on.
 */
export function keysHintKey(where: { desktop: boolean; remote: boolean; mac: boolean }): KeysHintKey {
  if (!where.desktop || where.remote) return "setup.keys_hint_gateway";
  return where.mac ? "setup.keys_hint" : "setup.keys_hint_computer";
}

export { isMacPlatform } from "../../core/platform";

export interface ConnectionState {
  cli: { codex: boolean; claude_code: boolean };
  ollama: { running: boolean; models: readonly string[] };
  /** Keys typed into the wizard. */
  entered: Readonly<Record<string, string>>;
  /** Names of the keys the gateway already holds. */
  stored: readonly string[];
}

/** True when no coding agent was found, no local model is served and no provider key is entered or stored. */
export function nothingConnected(state: ConnectionState): boolean {
  if (state.cli.codex || state.cli.claude_code) return false;
  if (state.ollama.running && state.ollama.models.length > 0) return false;
  if (keysToSave(state.entered)) return false;
  return !state.stored.some((name) => API_KEY_PROVIDERS.some((provider) => provider.env === name));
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

/**
 * The one skill-building option the wizard recommends: a codex entry at "xhigh" effort, else a
 * claude-code one, else the first coding-agent option; empty when there is none.
 */
export function recommendedBuilderModel(models: readonly ModelEntryLike[], options: readonly ModelOption[]): string {
  const enabled = models.filter((m) => m.enabled);
  return (
    enabled.find((m) => m.provider === "codex" && m.effort === "xhigh")?.id ||
    enabled.find((m) => m.provider === "claude-code" && m.effort === "xhigh")?.id ||
    options.find((o) => o.recommended)?.value ||
    ""
  );
}

export function defaultBuilderModel(
  models: readonly ModelEntryLike[],
  options: readonly ModelOption[],
  stored: string,
): string {
  return recommendedBuilderModel(models, options) || stored || options[0]?.value || "";
}

/** Label of a builder option: the recommended one gets two spaces and the localised "(recommended)". */
export function builderOptionLabel(option: ModelOption, recommended: string, recommendedText: string): string {
  return recommended !== "" && option.value === recommended ? `${option.label}  ${recommendedText}` : option.label;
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
