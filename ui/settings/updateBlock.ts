// The update block of the application information: its own check when the
// section opens, then "Update now" → download, verify and install → relaunch.
// A failure is final for the section's life: the block shows why and how to
// reinstall by hand. The installed application is never touched on failure.
// A build that does not update itself (a package's, a developer's) says so
// instead of checking; a version passed over for failing to start is named,
// with the way to try it again.
import { createSignal } from "solid-js";
import type { UpdateOffer, UpdateProgress, UpdateStatus } from "../core/bridge";

export type UpdateState = "idle" | "working" | "manual";

/** How this build gets its updates: by itself, from the package manager, or not at all. */
export type UpdateMode = UpdateStatus["mode"];

export interface UpdateDeps {
  check(force: boolean): Promise<UpdateOffer | null>;
  install(version: string): Promise<void>;
  restart(): Promise<void>;
  onProgress(callback: (progress: UpdateProgress) => void): () => void;
  /** The shell's update status; null from a shell too old to tell. */
  status?(): Promise<UpdateStatus | null>;
  retry?(): Promise<void>;
}

/** Whole percent of a download, or null while the size is unknown. */
export function progressPercent(progress: UpdateProgress | null): number | null {
  if (!progress || progress.total === null || progress.total <= 0) return null;
  return Math.min(100, Math.max(0, Math.floor((progress.downloaded / progress.total) * 100)));
}

export function createUpdateBlock(deps: UpdateDeps) {
  const [offer, setOffer] = createSignal<UpdateOffer | null>(null);
  const [checked, setChecked] = createSignal(false);
  const [state, setState] = createSignal<UpdateState>("idle");
  const [progress, setProgress] = createSignal<UpdateProgress | null>(null);
  const [error, setError] = createSignal("");
  const [checkError, setCheckError] = createSignal("");
  const [mode, setMode] = createSignal<UpdateMode>("on");
  const [skipped, setSkipped] = createSignal<string | null>(null);
  const [retryError, setRetryError] = createSignal("");

  /**
   * The section's own check. A failed check leaves no offer and keeps its
   * reason (the shell's words, shown as details): the block must not claim
   * "up to date" when it could not ask. A build that does not update itself
   * is not asked.
   */
  async function check(): Promise<void> {
    const status = deps.status ? await deps.status().catch(() => null) : null;
    if (status) {
      setMode(status.mode);
      setSkipped(status.skipped);
    }
    if (mode() === "on") {
      try {
        setOffer(await deps.check(true));
        setCheckError("");
      } catch (reason) {
        setCheckError(reason instanceof Error ? reason.message : String(reason));
      }
    }
    setChecked(true);
  }

  /** "Try again" for a version passed over: the application restarts into it. */
  async function retry(): Promise<void> {
    if (!deps.retry || !skipped()) return;
    try {
      setRetryError("");
      await deps.retry();
    } catch (reason) {
      setRetryError(reason instanceof Error ? reason.message : String(reason));
    }
  }

  /** Update now: ignored without an offer or while working. */
  async function updateNow(): Promise<void> {
    const current = offer();
    if (!current || state() !== "idle") return;
    setState("working");
    setProgress(null);
    const stop = deps.onProgress(setProgress);
    try {
      await deps.install(current.version);
      await deps.restart();
    } catch (reason) {
      setError(reason instanceof Error ? reason.message : String(reason));
      setState("manual");
    } finally {
      stop();
    }
  }

  return { offer, checked, checkError, mode, skipped, retryError, state, progress, error, check, updateNow, retry };
}
