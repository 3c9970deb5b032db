// Narrows the root document's Content-Security-Policy once the gateway address
// is fixed. The served policy has to allow every address any setting may use
// (a remote gateway can be any http(s) host); a second policy added here only
// tightens it: connections and images go to this page's own files and its
// gateway alone, frames hold only the artifact document.
import { ARTIFACT_FRAME_URL } from "./render/artifacts";
import { gatewayBaseUrl, liveChannelUrl } from "./gateway";

/** Scheme, host and port of an address; null when it does not parse or has no host. */
function originOf(address: string): string | null {
  try {
    const url = new URL(address);
    return url.host ? `${url.protocol}//${url.host}` : null;
  } catch {
    return null;
  }
}

/**
 * The narrowing policy for a page at `pageUrl` talking to the gateway at
 * `baseUrl` and `liveUrl`. Testing a pasted share link reaches a gateway that
 * is not known yet, so its one request (the thread list of any http(s) host)
 * stays allowed.
 */
export function narrowingPolicy(baseUrl: string, liveUrl: string, pageUrl: string): string {
  const gateway = originOf(baseUrl);
  const live = originOf(liveUrl);
  const connect = ["'self'", gateway, live, "http://*:*/api/threads", "https://*:*/api/threads"];
  const images = ["'self'", "data:", gateway];
  let frame = "'none'";
  try {
    const artifact = new URL(ARTIFACT_FRAME_URL, pageUrl);
    if (artifact.host) frame = `${artifact.protocol}//${artifact.host}${artifact.pathname}`;
  } catch {
    // no base to resolve against: no frames
  }
  const list = (sources: (string | null)[]) => [...new Set(sources.filter((s): s is string => !!s))].join(" ");
  return `connect-src ${list(connect)}; img-src ${list(images)}; frame-src ${frame}`;
}

/** Adds the narrowing policy to the document; it holds for the page's life. */
export function narrowPagePolicy(doc: Document = document): void {
  const meta = doc.createElement("meta");
  meta.httpEquiv = "Content-Security-Policy";
  meta.content = narrowingPolicy(gatewayBaseUrl, liveChannelUrl, doc.baseURI);
  doc.head.append(meta);
}
