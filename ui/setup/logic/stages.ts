// Which start-up stage covers the main window.

export interface StageInputs {
  needsSetup: boolean;
  needsOnboarding: boolean;
  /** The live channel's status ("ok", "connecting", "down"). */
  liveStatus: string;
}

export function showSetupWizard(s: StageInputs): boolean {
  return s.needsSetup && s.liveStatus === "ok";
}

/** The introduction conversation starts once per page, after set-up, with the live channel up. */
export function shouldStartOnboarding(s: StageInputs, alreadyStarted: boolean): boolean {
  return !alreadyStarted && s.needsOnboarding && !s.needsSetup && s.liveStatus === "ok";
}

export type RemoteConnectResult = "invalid" | "unreachable" | "saved";

export interface RemoteConnectDeps<R> {
  parseShareLink(link: string): R | null | undefined;
  testRemoteConnection(record: R): Promise<string>;
  saveRemoteConnection(record: R): void;
  reload(): void;
}

/**
 * Connecting to another Mac from the environment screen. A link that does not parse is
 * rejected before any request; "invalid" and "unreachable" map to their error texts.
 */
export async function connectRemote<R>(link: string, deps: RemoteConnectDeps<R>): Promise<RemoteConnectResult> {
  const record = deps.parseShareLink(link);
  if (!record) return "invalid";
  let outcome: string;
  try {
    outcome = await deps.testRemoteConnection(record);
  } catch {
    outcome = "unreachable";
  }
  if (outcome === "invalid" || outcome === "unreachable") return outcome;
  deps.saveRemoteConnection(record);
  deps.reload();
  return "saved";
}

export const REMOTE_ERROR_KEYS: Record<Exclude<RemoteConnectResult, "saved">, string> = {
  invalid: "settings.connection_err_invalid",
  unreachable: "settings.connection_err_unreachable",
};
