// Service and application.
import { api, flag, getJson, never, requestS, POST_EMPTY, getS } from "./http";
import type { AppInfo } from "./types";

export { gatewayHealth, restartService, type GatewayHealth, type RestartResult } from "../gateway";

export function fetchAppInfo(): Promise<AppInfo> {
  return getJson<AppInfo>(api`/api/app-info`);
}

export async function completeSetup(): Promise<void> {
  await requestS(api`/api/setup/complete`, POST_EMPTY);
}

export async function completeOnboarding(): Promise<void> {
  await requestS(api`/api/onboarding/complete`, POST_EMPTY);
}

export interface CliStatus {
  codex: boolean;
  claude_code: boolean;
}

export function fetchCliStatus(): Promise<CliStatus> {
  return never({ codex: false, claude_code: false }, async () => {
    const body = await getS(api`/api/cli-status`);
    return { codex: flag(body.codex), claude_code: flag(body.claude_code) };
  });
}
