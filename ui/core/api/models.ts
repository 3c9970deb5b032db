// Models and local Ollama models.
import { api, flag, getS, jsonBody, list, never, requestE, requestSOk, text, GET, type Json } from "./http";
import type { ModelEntry, ModelProvider, ModelRegistry } from "./types";

export interface OllamaModels {
  running: boolean;
  models: string[];
}

export function listOllamaModels(): Promise<OllamaModels> {
  return never<OllamaModels>({ running: false, models: [] }, async () => {
    const body = await getS(api`/api/ollama/models`);
    return { running: flag(body.running), models: list<string>(body.models) };
  });
}

export async function useOllamaModel(role: string, model: string): Promise<void> {
  await requestE(api`/api/models/use-ollama`, jsonBody({ role, model }));
}

export async function listModels(): Promise<ModelRegistry> {
  const body = await requestSOk(api`/api/models`, GET, { message: "listModels returned ok=false" });
  return {
    chat: text(body.chat),
    builder: text(body.builder),
    available: list<ModelEntry>(body.available),
    providers: list<ModelProvider>(body.providers),
  };
}

export async function setRoleModel(role: string, modelId: string): Promise<void> {
  await requestE(api`/api/models`, jsonBody({ role, model_id: modelId }));
}

/** Adds a model entry as the caller built it; resolves with the id the gateway gave it ("" when it did not say). */
export async function addModel(entry: Json): Promise<string> {
  const body = await requestE(api`/api/models/add`, jsonBody(entry));
  const added = body.model;
  return added !== null && typeof added === "object" && !Array.isArray(added) ? text((added as Json).id) : "";
}

export async function removeModel(modelId: string): Promise<void> {
  await requestE(api`/api/models/remove`, jsonBody({ model_id: modelId }));
}

export async function renameModel(modelId: string, newId: string): Promise<void> {
  await requestE(api`/api/models/rename`, jsonBody({ model_id: modelId, new_id: newId }));
}

export async function setModelEnabled(modelId: string, enabled: boolean): Promise<void> {
  await requestE(api`/api/models/enabled`, jsonBody({ model_id: modelId, enabled }));
}

export async function reorderModels(order: string[]): Promise<void> {
  await requestE(api`/api/models/reorder`, jsonBody({ order }));
}
