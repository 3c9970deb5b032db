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
  { env: "ANTHROPIC_API_KEY", provider: "anthropic", label: "Anthropic", placeholder: "sk-ant-…" },
  { env: "OPENAI_API_KEY", provider: "openai", label: "OpenAI", placeholder: "sk-…" },
  { env: "GEMINI_API_KEY", provider: "gemini", label: "Gemini", placeholder: "AIza…" },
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

/** The members of a provider the wizard reads. */
export interface ProviderLike {
  id: string;
  label: string;
  type: string;
  default_model?: string | null;
}

export interface ModelOption {
  value: string;
  label: string;
  recommended: boolean;
}

/** What the user has: the coding agents found, the local model server, the provider keys entered or stored. */
export interface Availability {
  cli: { codex: boolean; claude_code: boolean };
  ollama: { running: boolean; models: readonly string[] };
  /** Names of the provider keys typed into the wizard (non-blank) or held by the gateway. */
  keys: readonly string[];
}

export const OLLAMA_PREFIX = "ollama:";
/** An option for a provider whose key the user has but which has no model entry yet: finishing adds one. */
export const ADD_PREFIX = "add:";

/** The key names the user has: typed into the wizard (non-blank) or already stored. */
export function keysAtHand(entered: Readonly<Record<string, string>>, stored: readonly string[]): string[] {
  return [...new Set([...Object.keys(keysToSave(entered) ?? {}), ...stored])];
}

/**
 * Whether a model entry can work with what the user has. Coding agents need
 * their program, API models their provider's key, Ollama models the running
 * server with that model pulled; a provider this rule does not know is
 * offered, as nothing says it is missing.
 */
export function entryAvailable(entry: ModelEntryLike, has: Availability): boolean {
  if (entry.provider === "codex") return has.cli.codex;
  if (entry.provider === "claude-code") return has.cli.claude_code;
  if (entry.provider === "ollama" || entry.type === "ollama") {
    return has.ollama.running && !!entry.model && has.ollama.models.includes(entry.model);
  }
  const keyed = API_KEY_PROVIDERS.find((p) => p.provider === entry.provider);
  if (keyed) return has.keys.includes(keyed.env);
  return true;
}

/**
 * The models the user can choose: enabled entries that can work, in the
 * registry's order; then, for each provider with a key but no entry, a new
 * entry with the provider's default model; then the served Ollama models not
 * registered yet.
 */
export function buildModelOptions(
  models: readonly ModelEntryLike[],
  providers: readonly ProviderLike[],
  has: Availability,
): ModelOption[] {
  const enabled = models.filter((m) => m.enabled);
  const options: ModelOption[] = enabled
    .filter((m) => entryAvailable(m, has))
    .map((m) => ({
      value: m.id,
      label: m.model ? `${m.id} — ${m.model}` : m.id,
      recommended: m.type === "cli" && (m.provider === "codex" || m.provider === "claude-code"),
    }));
  for (const keyed of API_KEY_PROVIDERS) {
    if (!has.keys.includes(keyed.env) || enabled.some((m) => m.provider === keyed.provider)) continue;
    const known = providers.find((p) => p.id === keyed.provider);
    if (!known?.default_model) continue;
    options.push({ value: `${ADD_PREFIX}${keyed.provider}`, label: `${known.label} — ${known.default_model}`, recommended: false });
  }
  if (has.ollama.running) {
    const registered = new Set(enabled.map((m) => m.model).filter((v): v is string => !!v));
    for (const name of has.ollama.models) {
      if (registered.has(name)) continue;
      options.push({ value: `${OLLAMA_PREFIX}${name}`, label: `${name} (Ollama)`, recommended: false });
    }
  }
  return options;
}

const offered = (value: string, options: readonly ModelOption[]) => value !== "" && options.some((o) => o.value === value);

/** The stored chat model where it can work, else the first model that can. */
export function defaultChatModel(stored: string, options: readonly ModelOption[]): string {
  return offered(stored, options) ? stored : (options[0]?.value ?? "");
}

/**
 * The one skill-building option the wizard recommends, among the options that
 * can work: a codex entry at "xhigh" effort, else a claude-code one, else the
 * first coding-agent option; empty when there is none.
 */
export function recommendedBuilderModel(models: readonly ModelEntryLike[], options: readonly ModelOption[]): string {
  const usable = models.filter((m) => m.enabled && offered(m.id, options));
  return (
    usable.find((m) => m.provider === "codex" && m.effort === "xhigh")?.id ||
    usable.find((m) => m.provider === "claude-code" && m.effort === "xhigh")?.id ||
    options.find((o) => o.recommended)?.value ||
    ""
  );
}

export function defaultBuilderModel(
  models: readonly ModelEntryLike[],
  options: readonly ModelOption[],
  stored: string,
): string {
  return recommendedBuilderModel(models, options) || (offered(stored, options) ? stored : "") || options[0]?.value || "";
}

/** The user's pick while it is still offered, else the default. */
export function keptChoice(picked: string | null, options: readonly ModelOption[], fallback: string): string {
  return picked !== null && offered(picked, options) ? picked : fallback;
}

/** Label of a builder option: the recommended one gets two spaces and the localised "(recommended)". */
export function builderOptionLabel(option: ModelOption, recommended: string, recommendedText: string): string {
  return recommended !== "" && option.value === recommended ? `${option.label}  ${recommendedText}` : option.label;
}

export type RoleApply =
  | { role: "chat" | "builder"; via: "ollama"; model: string }
  | { role: "chat" | "builder"; via: "add"; provider: string }
  | { role: "chat" | "builder"; via: "model"; modelId: string };

export function roleApply(role: "chat" | "builder", value: string): RoleApply | null {
  if (value === "") return null;
  if (value.startsWith(OLLAMA_PREFIX)) return { role, via: "ollama", model: value.slice(OLLAMA_PREFIX.length) };
  if (value.startsWith(ADD_PREFIX)) return { role, via: "add", provider: value.slice(ADD_PREFIX.length) };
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
  /** Adds an entry for a provider with its default model; resolves with the new entry's id. */
  addProviderModel(provider: string): Promise<string>;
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
    // One new entry per provider, also when both roles take it.
    const added = new Map<string, Promise<string>>();
    for (const apply of [roleApply("chat", input.chat), roleApply("builder", input.builder)]) {
      if (!apply) continue;
      try {
        if (apply.via === "ollama") await deps.useOllamaModel(apply.role, apply.model);
        else if (apply.via === "add") {
          let id = added.get(apply.provider);
          if (!id) {
            id = deps.addProviderModel(apply.provider);
            added.set(apply.provider, id);
          }
          await deps.setRoleModel(apply.role, await id);
        } else await deps.setRoleModel(apply.role, apply.modelId);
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
