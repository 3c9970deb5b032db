// Which gateway this page talks to and how it authenticates. The decision is a
// pure function of the page's surroundings so it can be checked in isolation;
// `state.ts` applies it once to the real page.

export const DEFAULT_BASE_URL = "http://127.0.0.1:8766";
export const DEFAULT_LIVE_CHANNEL_URL = "ws://127.0.0.1:8766/ws";
export const TOKEN_STORAGE_KEY = "korvel-token";
export const REMOTE_STORAGE_KEY = "korvel-remote";
export const TOKEN_HEADER = "x-korvel-local-token";
const TOKEN_PARAM = "token";

/** Another Mac's gateway this interface is connected to. */
export interface RemoteConnection {
  /** Origin of the remote gateway: scheme, host and port, no trailing slash. */
  base: string;
  /** Access token for that gateway; empty when the link carried none. */
  token: string;
}

export type SettingKind = "remote" | "desktop" | "browser" | "none";

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface GatewayEnv {
  /** The desktop shell's bridge is present in the page. */
  bridgePresent: boolean;
  /** The page address (location.href), or null outside a window. */
  pageUrl: string | null;
  storage: KeyValueStorage | null;
  /** Replaces the current history entry's address without a reload. */
  replaceAddress?: (address: string) => void;
  /** Told the stored token a different one from the page address replaced. */
  onReplaced?: (previous: string) => void;
}

export interface GatewaySetting {
  kind: SettingKind;
  baseUrl: string;
  liveChannelUrl: string;
  remote: RemoteConnection | null;
  /** The token sent with requests and file addresses; "" when none. */
  token(): string;
}

/** A stored record is valid only when it is JSON with a non-empty string `base`. */
export function parseRemoteRecord(text: string | null | undefined): RemoteConnection | null {
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return null;
    const { base, token } = value as { base?: unknown; token?: unknown };
    if (typeof base !== "string" || base === "") return null;
    return { base, token: typeof token === "string" ? token : "" };
  } catch {
    return null;
  }
}

export function readRemoteConnection(storage: KeyValueStorage | null): RemoteConnection | null {
  try {
    return parseRemoteRecord(storage?.getItem(REMOTE_STORAGE_KEY));
  } catch {
    return null;
  }
}

/** The address with every "token" query parameter removed; other parameters stay as written. */
export function addressWithoutToken(url: URL): string {
  const rest = url.search
    .replace(/^\?/, "")
    .split("&")
    .filter((part) => {
      if (part === "") return false;
      const name = part.split("=")[0].replace(/\+/g, " ");
      try {
        return decodeURIComponent(name) !== TOKEN_PARAM;
      } catch {
        return name !== TOKEN_PARAM;
      }
    });
  return url.pathname + (rest.length ? "?" + rest.join("&") : "") + url.hash;
}

/**
 * The page's access token: a "token" in the address is stored, removed from
 * the address bar and used; otherwise the stored one; "" on any failure.
 */
export function takePageToken(env: GatewayEnv): string {
  let fromAddress = "";
  let url: URL | null = null;
  try {
    if (env.pageUrl) {
      url = new URL(env.pageUrl);
      fromAddress = url.searchParams.get(TOKEN_PARAM) ?? "";
    }
  } catch {
    url = null;
  }
  if (url && fromAddress) {
    try {
      const previous = env.storage?.getItem(TOKEN_STORAGE_KEY) ?? "";
      if (previous && previous !== fromAddress) env.onReplaced?.(previous);
    } catch {
      // nothing readable was stored
    }
    try {
      env.storage?.setItem(TOKEN_STORAGE_KEY, fromAddress);
    } catch {
      // storage refused: the token still authenticates this page
    }
    try {
      env.replaceAddress?.(addressWithoutToken(url));
    } catch {
      // the address bar keeps the token; nothing else depends on it
    }
    return fromAddress;
  }
  try {
    return env.storage?.getItem(TOKEN_STORAGE_KEY) ?? "";
  } catch {
    return "";
  }
}

function withToken(url: string, token: string): string {
  return token ? `${url}?${TOKEN_PARAM}=${encodeURIComponent(token)}` : url;
}

function remoteLiveChannelUrl(remote: RemoteConnection): string {
  try {
    const base = new URL(remote.base);
    const scheme = base.protocol === "https:" ? "wss:" : "ws:";
    return withToken(`${scheme}//${base.host}/ws`, remote.token);
  } catch {
    return DEFAULT_LIVE_CHANNEL_URL;
  }
}

function pageOrigin(pageUrl: string | null): URL | null {
  if (!pageUrl) return null;
  try {
    const url = new URL(pageUrl);
    return url.origin.startsWith("http") ? url : null;
  } catch {
    return null;
  }
}

function once(read: () => string): () => string {
  let value: string | undefined;
  return () => (value ??= read());
}

/**
 * Decides the setting and its addresses. The remote record wins over the
 * desktop, the desktop over a page served by a gateway.
 */
export function computeGatewaySetting(env: GatewayEnv, remote = readRemoteConnection(env.storage)): GatewaySetting {
  if (remote) {
    return {
      kind: "remote",
      baseUrl: remote.base,
      liveChannelUrl: remoteLiveChannelUrl(remote),
      remote,
      token: () => remote.token,
    };
  }
  if (env.bridgePresent) {
    return { kind: "desktop", baseUrl: DEFAULT_BASE_URL, liveChannelUrl: DEFAULT_LIVE_CHANNEL_URL, remote: null, token: () => "" };
  }
  const token = once(() => takePageToken(env));
  const page = pageOrigin(env.pageUrl);
  if (page) {
    const scheme = page.protocol === "https:" ? "wss:" : "ws:";
    return {
      kind: "browser",
      baseUrl: page.origin,
      liveChannelUrl: withToken(`${scheme}//${page.host}/ws`, token()),
      remote: null,
      token,
    };
  }
  return { kind: "none", baseUrl: DEFAULT_BASE_URL, liveChannelUrl: DEFAULT_LIVE_CHANNEL_URL, remote: null, token };
}
