import { batch, createMemo, createSignal } from "solid-js";
import type { ModelEntry, ModelProvider, ModelRegistry } from "../api";

// Mirror of the gateway's model registry: every entry in registry order, the
// provider records and the two role assignments. Only the operations below
// change the registry; each re-reads it afterwards.

export type { ModelEntry, ModelProvider };
export type ModelRole = "chat" | "builder";

export interface NewModelEntry {
  provider: string;
  model?: string | null;
  effort?: string | null;
  [member: string]: unknown;
}

/** The REST operations the store calls. */
export interface ModelStoreApi {
  listModels(): Promise<ModelRegistry>;
  setRoleModel(role: string, modelId: string): Promise<void>;
  addModel(entry: NewModelEntry): Promise<unknown>;
  removeModel(modelId: string): Promise<void>;
  renameModel(modelId: string, newId: string): Promise<void>;
  setModelEnabled(modelId: string, enabled: boolean): Promise<void>;
  reorderModels(order: string[]): Promise<void>;
}

const ALL_EFFORTS = ["low", "medium", "high", "xhigh", "max"] as const;

/** The label of an entry in selects: its id, then " · " and its model name when it has one. */
export function modelLabel(entry: Pick<ModelEntry, "id" | "model">): string {
  return entry.model ? `${entry.id} · ${entry.model}` : entry.id;
}

/** Effort levels offered for a provider and model; empty when the provider takes none. */
export function effortLevels(provider: string, model: string | null | undefined): string[] {
  const name = (model ?? "").trim();
  if (provider === "codex") {
    return !name || name.startsWith("gpt-5.6") ? [...ALL_EFFORTS] : ALL_EFFORTS.slice(0, 4);
  }
  if (provider === "claude-code") {
    const effective = name || "opus";
    if (effective === "opus") return [...ALL_EFFORTS];
    if (effective === "fable") return ALL_EFFORTS.slice(0, 4);
    return ALL_EFFORTS.slice(0, 3);
  }
  return [];
}

export function createModelStore(api: ModelStoreApi) {
  const [available, setAvailable] = createSignal<ModelEntry[]>([]);
  const [providers, setProviders] = createSignal<ModelProvider[]>([]);
  const [chat, setChat] = createSignal("");
  const [builder, setBuilder] = createSignal("");
  const enabled = createMemo(() => available().filter((entry) => entry.enabled));
  // Every refresh and every local change takes the next number. A refresh answer is
  // dropped when the answer of a later refresh is already in, and leaves alone what was
  // changed locally after it was asked for, so a slow answer never replaces a newer state.
  let counter = 0;
  let shown = 0;
  const changedAt = { list: 0, chat: 0, builder: 0 };

  async function refresh(): Promise<void> {
    const mine = ++counter;
    let registry: ModelRegistry;
    try {
      registry = await api.listModels();
    } catch {
      return;
    }
    if (mine < shown) return;
    shown = mine;
    batch(() => {
      if (changedAt.list < mine) setAvailable(registry.available);
      setProviders(registry.providers);
      if (changedAt.chat < mine) setChat(registry.chat);
      if (changedAt.builder < mine) setBuilder(registry.builder);
    });
  }

  async function apply(role: ModelRole, id: string): Promise<void> {
    changedAt[role] = ++counter;
    (role === "builder" ? setBuilder : setChat)(id);
    try {
      await api.setRoleModel(role, id);
    } catch {
      await refresh();
    }
  }

  async function add(entry: NewModelEntry): Promise<void> {
    await api.addModel(entry);
    await refresh();
  }

  async function remove(id: string): Promise<void> {
    await api.removeModel(id);
    await refresh();
  }

  async function rename(id: string, newId: string): Promise<void> {
    await api.renameModel(id, newId);
    await refresh();
  }

  async function toggleEnabled(id: string, on: boolean): Promise<void> {
    await api.setModelEnabled(id, on);
    await refresh();
  }

  async function reorder(ids: string[]): Promise<void> {
    const byId = new Map(available().map((entry) => [entry.id, entry]));
    const listed = new Set(ids);
    const ordered = ids.flatMap((id) => byId.get(id) ?? []);
    // Entries the caller left out keep their place after the listed ones rather than vanishing.
    const rest = available().filter((entry) => !listed.has(entry.id));
    changedAt.list = ++counter;
    setAvailable([...ordered, ...rest]);
    try {
      await api.reorderModels(ids);
    } catch {
      await refresh();
    }
  }

  /** A coding agent can run tasks when an enabled command-line entry of that provider exists. */
  function runnerAvailable(provider: string): boolean {
    return enabled().some((entry) => entry.type === "cli" && entry.provider === provider);
  }

  return {
    available,
    enabled,
    providers,
    chat,
    builder,
    label: modelLabel,
    effortLevels,
    runnerAvailable,
    refresh,
    apply,
    add,
    remove,
    rename,
    toggleEnabled,
    reorder,
  };
}

export type ModelStore = ReturnType<typeof createModelStore>;
