// Pure rules of the connection sections: what a service's status reads, which
// fields a new local project sends, the setup steps of a provider, and what a
// channel card's save sets and deletes.
import type { ChannelSettings, Connection, ConnectionProvider } from "../../core/api";

export const LOCAL_PROJECT = "local_project";
export const GOOGLE_OAUTH = "google_oauth";

/** Rounds and spacing of the wait for a Google authorisation finished in the browser (two minutes). */
export const GOOGLE_POLL_MS = 3_000;
export const GOOGLE_POLL_ROUNDS = 40;

export const localProjects = (connections: readonly Connection[]) => connections.filter((c) => c.provider === LOCAL_PROJECT);

export const serviceProviders = (providers: readonly ConnectionProvider[]) => providers.filter((p) => p.provider !== LOCAL_PROJECT);

/** The first connection of a provider, which is the one the service row speaks for. */
export const connectionOf = (connections: readonly Connection[], provider: string) => connections.find((c) => c.provider === provider);

export type StatusKey = "conn.connected" | "conn.not_connected" | "conn.status_error";

/** The status text of a service row. Without a stored secret a connection counts as not connected, unless it reports an error. */
export function serviceStatus(connection: Connection | undefined): StatusKey {
  if (connection?.status === "error") return "conn.status_error";
  if (!connection || connection.status !== "connected" || !connection.has_secret) return "conn.not_connected";
  return "conn.connected";
}

/** Whether a service row offers its menu (Update, Disconnect) rather than Connect: decided by the status alone. */
export const offersMenu = (connection: Connection | undefined) => connection?.status === "connected";

/** Whether a Google authorisation being waited for has completed. */
export const googleAuthorised = (connection: Connection | undefined) => connection?.status === "connected" && connection.has_secret;

/** The body of a new local project: the trimmed name as `label`, the trimmed folder as `path`, blanks left out. */
export function localProjectFields(name: string, folder: string): { label?: string; path?: string } {
  const fields: { label?: string; path?: string } = {};
  if (folder.trim()) fields.path = folder.trim();
  if (name.trim()) fields.label = name.trim();
  return fields;
}

/** The numbered setup steps of a provider, one per line of its guide; none when the dictionary has no guide. */
export function guideSteps(provider: string, t: (key: string) => string): string[] {
  const key = `conn.guide.${provider}`;
  const text = t(key);
  if (text === key) return [];
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

// ---- chat channels ----

export type ChannelId = "discord" | "telegram";

export interface ChannelSpec {
  id: ChannelId;
  name: string;
  tokenEnv: string;
  usersEnv: string;
  listenEnv: string;
  /** Member of the channel settings holding the listen ids. */
  listenField: "listenChannelIds" | "listenChatIds";
  hintKey: string;
  tokenPlaceholderKey: string;
  tokenLabelKey: string;
  listenLabelKey: string;
  guideUrl: string;
}

export const CHANNELS: readonly ChannelSpec[] = [
  {
    id: "discord",
    name: "Discord",
    tokenEnv: "KORVEL_DISCORD_BOT_TOKEN",
    usersEnv: "KORVEL_DISCORD_ALLOWED_USER_IDS",
    listenEnv: "KORVEL_DISCORD_LISTEN_CHANNEL_IDS",
    listenField: "listenChannelIds",
    hintKey: "settings.channels_discord_hint",
    tokenPlaceholderKey: "settings.channels_discord_token_ph",
    tokenLabelKey: "settings.channels_discord_token",
    listenLabelKey: "settings.channels_listen_channels",
    guideUrl: "https://discord.com/developers/docs/quick-start/getting-started",
  },
  {
    id: "telegram",
    name: "Telegram",
    tokenEnv: "KORVEL_TELEGRAM_BOT_TOKEN",
    usersEnv: "KORVEL_TELEGRAM_ALLOWED_USER_IDS",
    listenEnv: "KORVEL_TELEGRAM_LISTEN_CHAT_IDS",
    listenField: "listenChatIds",
    hintKey: "settings.channels_telegram_hint",
    tokenPlaceholderKey: "settings.channels_telegram_token_ph",
    tokenLabelKey: "settings.channels_telegram_token",
    listenLabelKey: "settings.channels_listen_chats",
    guideUrl: "https://core.telegram.org/bots/tutorial",
  },
];

export interface ChannelStored {
  tokenSet: boolean;
  users: string;
  listen: string;
}

/** A channel's stored state from the settings; a missing or malformed answer reads as nothing set. */
export function storedChannel(settings: ChannelSettings | null | undefined, spec: ChannelSpec): ChannelStored {
  const raw = (settings?.[spec.id] ?? {}) as Record<string, unknown>;
  const str = (value: unknown) => (typeof value === "string" ? value : "");
  return { tokenSet: raw.tokenSet === true, users: str(raw.allowedUserIds), listen: str(raw[spec.listenField]) };
}

export interface ChannelDraft {
  token: string;
  users: string;
  listen: string;
}

/**
 * What saving a channel card does: a non-blank token is set (an empty one
 * keeps the stored token); each id field is set when not blank, and deleted
 * when blank while something was stored, never saved empty.
 */
export function channelSavePlan(spec: ChannelSpec, stored: ChannelStored, draft: ChannelDraft): { set: Record<string, string>; remove: string[] } {
  const set: Record<string, string> = {};
  const remove: string[] = [];
  if (draft.token.trim()) set[spec.tokenEnv] = draft.token.trim();
  const field = (env: string, value: string, before: string) => {
    if (value.trim()) set[env] = value.trim();
    else if (before.trim()) remove.push(env);
  };
  field(spec.usersEnv, draft.users, stored.users);
  field(spec.listenEnv, draft.listen, stored.listen);
  return { set, remove };
}
