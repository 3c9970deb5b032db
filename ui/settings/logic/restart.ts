// Restarting the background service from the information section and waiting
// for it to answer again before the page reloads.

export type RestartState = "idle" | "working" | "restarting" | "manual" | "dev";

export interface RestartDeps {
  restart(): Promise<{ ok?: boolean; restarting?: boolean; dev_link?: boolean }>;
  /** The version the restarted gateway must report, or null to wait for health alone. */
  expectedVersion: string | null;
  appVersion(): Promise<string | undefined>;
  healthy(): Promise<boolean>;
  reload(): void;
  sleep(ms: number): Promise<void>;
  now(): number;
  onState(state: RestartState): void;
}

export const RESTART_TIMING = { settleMs: 2_500, deadlineMs: 40_000, probeMs: 1_500, beforeReloadMs: 400 };

/** Runs one restart; resolves with the final state ("restarting" means the page reloaded). */
export async function runRestart(deps: RestartDeps): Promise<RestartState> {
  const finish = (state: RestartState) => {
    deps.onState(state);
    return state;
  };
  deps.onState("working");
  let answer: Awaited<ReturnType<RestartDeps["restart"]>>;
  try {
    answer = await deps.restart();
  } catch {
    return finish("manual");
  }
  if (!(answer.ok && answer.restarting)) return finish(answer.dev_link ? "dev" : "manual");
  deps.onState("restarting");
  const started = deps.now();
  await deps.sleep(RESTART_TIMING.settleMs);
  while (deps.now() - started < RESTART_TIMING.deadlineMs) {
    const back =
      deps.expectedVersion !== null
        ? await deps.appVersion().then((v) => v === deps.expectedVersion, () => false)
        : await deps.healthy().catch(() => false);
    if (back) {
      await deps.sleep(RESTART_TIMING.beforeReloadMs);
      deps.reload();
      return "restarting";
    }
    await deps.sleep(RESTART_TIMING.probeMs);
  }
  return finish("manual");
}
