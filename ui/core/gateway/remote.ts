// Connecting this interface to another Mac's gateway through a share link.
import { TOKEN_HEADER, type RemoteConnection } from "./setting";
import { remoteConnection } from "./state";

/** Host (with port) of the remote base; the raw base when it is no URL; null when not remote. */
export function remoteHost(): string | null {
  const remote = remoteConnection();
  if (!remote) return null;
  try {
    return new URL(remote.base).host;
  } catch {
    return remote.base;
  }
}

/**
 * Reads a pasted share link. The base is the link's origin; an explicit token
 * entered beside the link wins over the link's own "token" parameter.
 */
export function parseShareLink(link: string, explicitToken?: string): RemoteConnection | null {
  const text = link.trim();
  if (!text) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return null;
  const given = explicitToken?.trim() ?? "";
  const token = (given || url.searchParams.get("token") || "").trim();
  return { base: url.origin, token };
}

export type RemoteTestResult = "ok" | "invalid" | "unreachable";

/** One GET of the remote thread list; never throws and reads no body. */
export async function testRemoteConnection(record: RemoteConnection): Promise<RemoteTestResult> {
  try {
    const headers: Record<string, string> = {};
    if (record.token) headers[TOKEN_HEADER] = record.token;
    const response = await fetch(`${record.base}/api/threads`, { cache: "no-store", headers });
    if (response.status === 401) return "invalid";
    return response.ok ? "ok" : "unreachable";
  } catch {
    return "unreachable";
  }
}
