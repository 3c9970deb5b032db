// Profile documents, environment keys, chat channels and local files.
import { api, DELETE, getJson, getS, jsonBody, list, requestS, sendS, text } from "./http";
import type { ChannelSettings, EnvKey, ProfileTarget } from "./types";

export { openExternalUrl, openLocalPath, fileUrl } from "../gateway";

export async function fetchProfile(target: ProfileTarget): Promise<string> {
  return text((await getS(`${api`/api/profile`}?target=${encodeURIComponent(target)}`)).content);
}

export async function saveProfile(target: ProfileTarget, content: string): Promise<void> {
  await requestS(api`/api/profile`, jsonBody({ target, content }));
}

export async function listEnvKeys(): Promise<EnvKey[]> {
  return list<EnvKey>((await getS(api`/api/env-keys`)).keys);
}

/** Stores environment values by key name; returns the names that were updated. */
export async function saveEnvKeys(values: Record<string, string>): Promise<string[]> {
  return list<string>((await sendS(api`/api/env-keys`, jsonBody({ values }))).updated);
}

export async function deleteEnvKey(name: string): Promise<void> {
  await requestS(api`/api/env-keys/${name}`, DELETE);
}

export function fetchChannels(): Promise<ChannelSettings> {
  return getJson<ChannelSettings>(api`/api/channels`);
}

/** The file's content as text. */
export async function fetchFileText(path: string): Promise<string> {
  return (await requestS(`${api`/api/file`}?path=${encodeURIComponent(path)}`)).text();
}
