// The page's own gateway setting, decided once at load and frozen, and the
// remote-connection record held in memory after its first read.
import { hasBridge } from "../bridge";
import { createAccessGuard } from "./access";
import { createLastKnownStore } from "./lastKnown";
import {
  computeGatewaySetting,
  readRemoteConnection,
  REMOTE_STORAGE_KEY,
  type GatewayEnv,
  type KeyValueStorage,
  type RemoteConnection,
} from "./setting";

export function pageStorage(): KeyValueStorage | null {
  try {
    return typeof window !== "undefined" ? window.localStorage : null;
  } catch {
    return null;
  }
}

let replacedToken = "";

export function pageEnv(): GatewayEnv {
  const inWindow = typeof window !== "undefined";
  return {
    bridgePresent: hasBridge(),
    pageUrl: inWindow ? window.location.href : null,
    storage: pageStorage(),
    replaceAddress: inWindow ? (address) => window.history.replaceState(window.history.state, "", address) : undefined,
    onReplaced: (previous) => {
      replacedToken = previous;
    },
  };
}

let heldRemote: RemoteConnection | null | undefined;

/** The valid stored remote record, or null; read from storage at most once. */
export function remoteConnection(): RemoteConnection | null {
  if (heldRemote === undefined) heldRemote = readRemoteConnection(pageStorage());
  return heldRemote;
}

export function isRemote(): boolean {
  return remoteConnection() !== null;
}

/** Stores the record and holds it. The frozen addresses only change with a reload. */
export function saveRemoteConnection(record: RemoteConnection): void {
  const storage = pageStorage();
  if (!storage) throw new Error("storage unavailable");
  storage.setItem(REMOTE_STORAGE_KEY, JSON.stringify({ base: record.base, token: record.token }));
  heldRemote = { base: record.base, token: record.token };
}

export function clearRemoteConnection(): void {
  try {
    pageStorage()?.removeItem(REMOTE_STORAGE_KEY);
  } catch {
    // nothing stored that could be read back either
  }
  heldRemote = null;
}

export const pageSetting = computeGatewaySetting(pageEnv(), remoteConnection());
export const gatewayBaseUrl: string = pageSetting.baseUrl;
export const liveChannelUrl: string = pageSetting.liveChannelUrl;

/** Whether the gateway accepts this page's access key (pages it serves to browsers only). */
export const accessGuard = createAccessGuard({
  baseUrl: pageSetting.baseUrl,
  storage: pageStorage(),
  replacedToken: pageSetting.kind === "browser" ? (pageSetting.token(), replacedToken) : "",
  fetch: (url, init) => fetch(url, init),
  reload: () => window.location.reload(),
});

/** The gateway answered 401 to this page's key: retrying cannot help; reactive. */
export function accessRefused(): boolean {
  return accessGuard.refused();
}

// Pages that reach their gateway over the network keep the last lists they
// read; the desktop's own gateway is on the same computer.
const keepsLists = pageSetting.kind === "browser" || pageSetting.kind === "remote";
export const lastKnown = createLastKnownStore(keepsLists ? pageStorage() : null, keepsLists ? pageSetting.token() : "");

/** Since when the oldest list on screen has been its last known copy, or null; reactive. */
export function lastKnownSince(): number | null {
  return lastKnown.shownSince();
}
