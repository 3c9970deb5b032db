// Keeps the gateway's version in line with the application's by restarting it from the current bundle.

export const ALIGN_POLL_MS = 1_500;
export const ALIGN_DEADLINE_MS = 45_000;

/** What an alignment that restarts the gateway is doing; `from` and `to` are the two versions. */
export type AlignmentProgress = { phase: "updating" | "done" | "failed"; from: string; to: string };

export interface AlignmentDeps {
  isDesktop: boolean;
  isRemote: boolean;
  appVersion(): Promise<string>;
  fetchAppInfo(): Promise<{ version?: string }>;
  restartService(): Promise<unknown>;
  reload(): void;
  sleep(ms: number): Promise<void>;
  now(): number;
  /** Told when a restart begins and how it ended. */
  onProgress?(progress: AlignmentProgress): void;
}

export interface VersionAlignment {
  /** After the start-up check found the gateway running: restart once, never reload. */
  startup(): Promise<void>;
  /** After every app-information load: restart, then reload once the versions agree. */
  periodic(gatewayVersion: string): Promise<void>;
  /** The mark shared by both, so that they never run together. */
  readonly started: boolean;
}

function usable(version: string | undefined | null): version is string {
  return typeof version === "string" && version !== "" && version !== "unknown";
}

export function createVersionAlignment(deps: AlignmentDeps): VersionAlignment {
  let started = false;
  // The start-up check is reading the two versions. The window connects meanwhile, and the
  // refresh that follows must not start the reloading kind of alignment under it.
  let startupReading = false;
  const report = (phase: AlignmentProgress["phase"], from: string, to: string) => {
    try {
      deps.onProgress?.({ phase, from, to });
    } catch {
      // showing the progress never stops the alignment
    }
  };

  async function waitForVersion(want: string): Promise<boolean> {
    const deadline = deps.now() + ALIGN_DEADLINE_MS;
    for (;;) {
      await deps.sleep(ALIGN_POLL_MS);
      if (deps.now() > deadline) return false;
      try {
        if ((await deps.fetchAppInfo()).version === want) return true;
      } catch {
        // a failed poll counts as not yet
      }
    }
  }

  async function startup(): Promise<void> {
    if (started || !deps.isDesktop || deps.isRemote) return;
    let app: string;
    let gateway: string | undefined;
    startupReading = true;
    try {
      [app, { version: gateway }] = await Promise.all([deps.appVersion(), deps.fetchAppInfo()]);
    } catch {
      return;
    } finally {
      startupReading = false;
    }
    if (!app || !usable(gateway) || app === gateway) return;
    if (started) return; // the other alignment began while we were asking
    started = true;
    report("updating", gateway, app);
    try {
      await deps.restartService();
      if (await waitForVersion(app)) {
        report("done", gateway, app);
        return;
      }
    } catch {
      // reported below like a missed deadline
    }
    started = false;
    report("failed", gateway, app);
  }

  async function periodic(gatewayVersion: string): Promise<void> {
    if (started || startupReading || !deps.isDesktop || deps.isRemote || !usable(gatewayVersion)) return;
    let app: string;
    try {
      app = await deps.appVersion();
    } catch {
      return;
    }
    if (!app || app === gatewayVersion || started || startupReading) return;
    started = true; // stays set: this page makes no further attempt
    report("updating", gatewayVersion, app);
    try {
      await deps.restartService();
    } catch {
      report("failed", gatewayVersion, app);
      return;
    }
    if (await waitForVersion(app)) {
      report("done", gatewayVersion, app);
      deps.reload();
    } else {
      report("failed", gatewayVersion, app);
    }
  }

  return {
    startup,
    periodic,
    get started() {
      return started;
    },
  };
}

export interface BootGateDeps {
  isDesktop: boolean;
  isRemote: boolean;
  checkEnvironment(): Promise<{ gateway_running: boolean }>;
  startupAlignment(): Promise<void>;
}

/**
 * The start-up gateway check of the main window: "env-screen" shows the environment status
 * screen (whose ready signal connects later); "connect" opens the live channel now.
 * A failing environment check proceeds as if the gateway were running. The version
 * alignment of a running gateway goes on in the background: the window connects at once
 * (and reconnects by itself when the restarted gateway comes back) instead of waiting
 * for an alignment that may take its whole deadline.
 */
export async function bootGate(deps: BootGateDeps): Promise<"env-screen" | "connect"> {
  if (!deps.isDesktop || deps.isRemote) return "connect";
  let running: boolean;
  try {
    running = (await deps.checkEnvironment()).gateway_running === true;
  } catch {
    return "connect";
  }
  if (!running) return "env-screen";
  try {
    void deps.startupAlignment().catch(() => {});
  } catch {
    // alignment problems never hold up the start
  }
  return "connect";
}
