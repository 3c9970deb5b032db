// Connections, the morning briefing and the agent settings.
import { api, deleteJson, getJson, list, needs, needsOrError, postJson, record, text, whenSet, type Json } from "./http";
import type { AgentSettings, Briefing, Connection, ConnectionProvider } from "./types";

/** The settings the interface assumes until the gateway has answered. */
export const DEFAULT_AGENT_SETTINGS: Readonly<AgentSettings> = Object.freeze({
  morning_suggestions_enabled: true,
  auto_run_suggestions: false,
  auto_verify: true,
  auto_accept_on_pass: true,
  max_repair_attempts: 2,
  morning_research: true,
  default_provider: "claude-code",
  default_model: "",
  default_effort: "",
  theme_preference: "system",
});

const withDefaults = (settings: unknown): AgentSettings => ({ ...DEFAULT_AGENT_SETTINGS, ...(record<Json>(settings) ?? {}) });

/**
 * A connection as the views read it. The gateway keeps a local project's
 * folder and name as `path` and `name` on the record; the views read `meta.path`
 * and `label`, so each is filled from the other when only one is sent.
 */
export function connectionOf(raw: Json): Connection {
  const meta = record<Json>(raw.meta) ?? {};
  const path = text(meta.path) || text(raw.path);
  return {
    ...raw,
    id: text(raw.id),
    provider: text(raw.provider),
    status: text(raw.status),
    label: text(raw.label) || text(raw.name),
    has_secret: raw.has_secret === true,
    meta: path ? { ...meta, path } : meta,
  } as Connection;
}

export async function listConnections(): Promise<{ connections: Connection[]; providers: ConnectionProvider[] }> {
  const body = await getJson(api`/api/connections`);
  return { connections: list<Json>(body.connections).map(connectionOf), providers: list<ConnectionProvider>(body.providers) };
}

/** Connects a local project folder with the caller's fields. */
export async function connectLocalProject(fields: Json): Promise<Connection> {
  return connectionOf(needs(await postJson(api`/api/connections/local-project`, fields), ["connection"], "connect failed").connection as Json);
}

export function disconnectConnection(connectionId: string): Promise<Json> {
  return postJson(api`/api/connections/${connectionId}/disconnect`, {});
}

export function deleteConnection(connectionId: string): Promise<boolean> {
  return deleteJson(api`/api/connections/${connectionId}`);
}

export async function connectExternalService(fields: Json): Promise<Connection> {
  const body = await postJson(api`/api/connections/external`, fields);
  return connectionOf(needsOrError(body, ["ok", "connection"], "connect failed").connection as Json);
}

/** Returns the consent page to open in the browser. */
export async function startGoogleAuth(fields: Json): Promise<string> {
  const body = await postJson(api`/api/connections/google/start`, fields);
  return text(needsOrError(body, ["ok", "url"], "auth start failed").url);
}

export async function fetchLatestBriefing(): Promise<Briefing | null> {
  return record<Briefing>((await getJson(api`/api/morning/latest`)).briefing);
}

export interface ModelChoice {
  provider?: string;
  model?: string;
  effort?: string;
}

export async function generateBriefing(context?: string, projectConnectionId?: string, choice: ModelChoice = {}): Promise<void> {
  await postJson(
    api`/api/morning/generate`,
    whenSet({
      context: context?.trim(),
      project_connection_id: projectConnectionId,
      provider: choice.provider,
      model: choice.model,
      effort: choice.effort,
    }),
  );
}

/** The agent settings; the defaults fill whatever the gateway left out. */
export async function fetchAgentSettings(): Promise<AgentSettings> {
  return withDefaults((await getJson(api`/api/agent-settings`)).settings);
}

/** Sends only the changed members; returns the settings as stored. */
export async function updateAgentSettings(changes: Partial<AgentSettings>): Promise<AgentSettings> {
  const body = await postJson(api`/api/agent-settings`, changes);
  return withDefaults(needsOrError(body, ["settings"], "update failed").settings);
}
