// The main window's start-up gateway check and the two version alignments, wired to the
// desktop shell and the gateway. The rules themselves live in ./logic/versionAlignment.
import { fetchAppInfo } from "../core/api";
import { appVersion, checkEnvironment } from "../core/bridge";
import { isDesktop, isRemote, restartService } from "../core/gateway";
import { bootGate, createVersionAlignment, type VersionAlignment } from "./logic/versionAlignment";

export type BootGateResult = "env-screen" | "connect";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

let alignment: VersionAlignment | null = null;

/** One alignment record per page, so that the start-up and periodic alignments share their mark. */
function pageAlignment(): VersionAlignment {
  alignment ??= createVersionAlignment({
    isDesktop: isDesktop(),
    isRemote: isRemote(),
    appVersion,
    fetchAppInfo,
    restartService,
    reload: () => window.location.reload(),
    sleep,
    now: () => Date.now(),
  });
  return alignment;
}

/**
 * Runs the start-up check: "env-screen" means the gateway is not running and the environment
 * screen should be shown (its ready signal connects later); "connect" means open the live
 * channel now. On the desktop, a running gateway from another release is restarted first.
 */
export function runBootGate(): Promise<BootGateResult> {
  return bootGate({
    isDesktop: isDesktop(),
    isRemote: isRemote(),
    checkEnvironment,
    startupAlignment: () => pageAlignment().startup(),
  });
}

/**
 * Call after every app-information load with the gateway's `version`: restarts a gateway
 * whose version differs from the application's and reloads the page once they agree.
 * Never throws.
 */
export function alignGatewayVersion(gatewayVersion: string | undefined | null): Promise<void> {
  return pageAlignment()
    .periodic(typeof gatewayVersion === "string" ? gatewayVersion : "")
    .catch(() => {});
}
