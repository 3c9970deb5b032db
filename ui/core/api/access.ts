// Remote access (tunnel) and power.
import { api, getJson, jsonBody, POST_EMPTY, sendS } from "./http";
import type { AccessInfo } from "./types";

export function fetchAccessInfo(): Promise<AccessInfo> {
  return getJson<AccessInfo>(api`/api/access-info`);
}

export function startTunnel(): Promise<AccessInfo> {
  return sendS(api`/api/tunnel/start`, POST_EMPTY) as Promise<AccessInfo>;
}

export function stopTunnel(): Promise<AccessInfo> {
  return sendS(api`/api/tunnel/stop`, POST_EMPTY) as Promise<AccessInfo>;
}

export function setPreventSleep(enabled: boolean): Promise<AccessInfo> {
  return sendS(api`/api/power/prevent-sleep`, jsonBody({ enabled })) as Promise<AccessInfo>;
}
