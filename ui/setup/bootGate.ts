// The main window's start-up gateway check and the two version alignments, wired to the
// desktop shell and the gateway. The rules themselves live in ./logic/versionAlignment.
import { createSignal } from "solid-js";
import { fetchAppInfo } from "../core/api";
import { appVersion, checkEnvironment } from "../core/bridge";
import { isDesktop, isRemote, restartService } from "../core/gateway";
import {
  bootGate,
  createVersionAlignment,
  type AlignmentProgress,
  type VersionAlignment,
} from "./logic/versionAlignment";

export type BootGateResult = "env-screen" | "connect";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

let alignment: VersionAlignment | null = null;

/** How long the line saying the gateway was updated stays. */
export const ALIGNED_LINE_MS = 6_000;

const [progress, setProgress] = createSignal<AlignmentProgress | null>(null);
let doneTimer: ReturnType<typeof setTimeout> | undefined;

/** What the page's version alignment is doing, for the status line; null when there is nothing to say. */
export const alignmentProgress = progress;

/** Hides the status line (until the next alignment reports). */
export function dismissAlignmentProgress(): void {
  clearTimeout(doneTimer);
  setProgress(null);
}

function showProgress(next: AlignmentProgress): void {
  clearTimeout(doneTimer);
  setProgress(next);
  if (next.phase === "done") doneTimer = setTimeout(() => setProgress(null), ALIGNED_LINE_MS);
}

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
    onProgress: showProgress,
  });
  return alignment;
}

/**
 * Runs the start-up check: "env-screen" means the gateway is not running and the environment
 * screen should be shown (its ready signal connects later); "connect" means open the live
 * channel now. On the desktop, a running gateway from another release is restarted meanwhile;
 * `alignmentProgress` tells how that goes.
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
