// The one request primitive under every gateway call, and the few calls that
// belong to the access layer itself (health, file addresses, service restart).
import { hasBridge, startGateway } from "../bridge";
import { TOKEN_HEADER, type GatewaySetting } from "./setting";
import { fetchWithLastKnown } from "./lastKnown";
import { accessGuard, gatewayBaseUrl, isRemote, lastKnown, pageSetting } from "./state";

/** The error for a non-2xx answer without a better message: "HTTP 404". */
export function statusError(status: number): Error {
  return new Error(`HTTP ${status}`);
}

/** Throws the status error unless the answer is 2xx. */
export function ensureOk(response: Response): Response {
  if (!response.ok) throw statusError(response.status);
  return response;
}

/** The token a request of this setting carries; the desktop never sends one. */
export function requestToken(setting: GatewaySetting): string {
  return setting.kind === "desktop" ? "" : setting.token();
}

/** Fetch with "no-store", then the caller's options, then the caller's headers overlaid by the access token. */
export function requestWithSetting(setting: GatewaySetting, url: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  const token = requestToken(setting);
  if (token) headers.set(TOKEN_HEADER, token);
  return fetch(url, { cache: "no-store", ...init, headers });
}

export async function gatewayRequest(url: string, init?: RequestInit): Promise<Response> {
  const response = await fetchWithLastKnown(lastKnown, url, init, () => requestWithSetting(pageSetting, url, init));
  if (pageSetting.kind === "browser") accessGuard.noteStatus(response.status);
  return response;
}

export interface GatewayHealth {
  ok: boolean;
  clients: number;
}

export async function gatewayHealth(baseUrl = gatewayBaseUrl): Promise<GatewayHealth> {
  const response = ensureOk(await gatewayRequest(`${baseUrl}/health`));
  const body = (await response.json()) as { ok?: unknown; clients?: unknown } | null;
  return { ok: Boolean(body?.ok), clients: typeof body?.clients === "number" ? body.clients : 0 };
}

export function fileUrlWithSetting(setting: GatewaySetting, path: string): string {
  const token = requestToken(setting);
  const address = `${setting.baseUrl}/api/file?path=${encodeURIComponent(path)}`;
  return token ? `${address}&token=${encodeURIComponent(token)}` : address;
}

/** Where the gateway serves a local file, for places that cannot send headers. */
export function fileUrl(path: string): string {
  return fileUrlWithSetting(pageSetting, path);
}

export interface RestartResult {
  ok?: boolean;
  restarting?: boolean;
  dev_link?: boolean;
  [key: string]: unknown;
}

export async function restartService(baseUrl = gatewayBaseUrl): Promise<RestartResult> {
  if (hasBridge() && !isRemote() && baseUrl === pageSetting.baseUrl) {
    try {
      await startGateway();
      return { ok: true, restarting: true };
    } catch {
      // fall back to asking the gateway itself
    }
  }
  const response = ensureOk(await gatewayRequest(`${baseUrl}/api/service/restart`, { method: "POST" }));
  return (await response.json()) as RestartResult;
}

const RESTART_SETTLE_MS = 2_500;
const RESTART_DEADLINE_MS = 90_000;
const RESTART_PROBE_MS = 1_500;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function reloadPage(): void {
  window.location.reload();
}

/**
 * Restarts the service, then reloads the page once the gateway answers
 * healthy again, or after the deadline anyway.
 */
export async function restartServiceAndReload(reload: () => void = reloadPage): Promise<void> {
  try {
    await restartService();
  } catch {
    // the reload below still brings the page back in step
  }
  if (typeof window === "undefined") return;
  await sleep(RESTART_SETTLE_MS);
  const deadline = Date.now() + RESTART_DEADLINE_MS;
  while (Date.now() < deadline) {
    const ready = await gatewayHealth().then(
      (health) => health.ok,
      () => false,
    );
    if (ready) break;
    await sleep(RESTART_PROBE_MS);
  }
  reload();
}
