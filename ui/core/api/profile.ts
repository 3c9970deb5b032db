// Profile documents, environment keys, chat channels and local files.
import { api, DELETE, getJson, getS, jsonBody, list, requestS, sendS, text } from "./http";
import type { ChannelSettings, EnvKey, ProfileTarget } from "./types";

import { readFileAsDataUrl } from "../gateway";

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

/** The file's content, as served, in one piece (the token goes in a header, never in an address). */
export async function fetchFileBlob(path: string): Promise<Blob> {
  return (await requestS(`${api`/api/file`}?path=${encodeURIComponent(path)}`)).blob();
}

/** Images larger than this are not inlined into a preview. */
export const PREVIEW_IMAGE_MAX_BYTES = 10 * 1024 * 1024;

/** An image file as a data URL for the in-app preview; too large ones fail. */
export async function fetchFileDataUrl(path: string): Promise<string> {
  const blob = await fetchFileBlob(path);
  if (blob.size > PREVIEW_IMAGE_MAX_BYTES) throw new Error("file too large to preview");
  return readFileAsDataUrl(blob);
}
