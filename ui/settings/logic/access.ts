// Reading the remote-access record: whether sharing runs, why it failed, and
// the sleep switch's state.
import type { AccessInfo } from "../../core/api";

const TUNNEL_ERRORS: Record<string, string> = {
  tailscale_not_installed: "settings.mobile_err_not_installed",
  tailscale_not_connected: "settings.mobile_err_not_connected",
  tailscale_setup_required: "settings.mobile_err_setup",
};

export interface SharingView {
  running: boolean;
  failed: boolean;
  /** The message key of the failure, when failed. */
  errorKey: string | null;
  sleepOn: boolean;
  sleepSupported: boolean;
}

export function sharingView(info: AccessInfo | null): SharingView {
  const tunnel = info?.tunnel;
  const running = tunnel?.status === "running" && !!info?.access_url;
  const failed = !running && tunnel?.status === "error";
  return {
    running,
    failed,
    errorKey: failed ? (TUNNEL_ERRORS[tunnel?.error ?? ""] ?? "settings.mobile_err_generic") : null,
    sleepOn: info?.prevent_sleep?.enabled !== false,
    sleepSupported: info?.prevent_sleep?.supported !== false,
  };
}

export type ConnectOutcome = "invalid" | "unreachable" | "saved";

export interface ConnectDeps<R> {
  parse(link: string): R | null;
  test(record: R): Promise<string>;
  save(record: R): void;
  reload(): void;
}

/** The message key of a refused link. */
export const CONNECT_ERROR_KEYS: Record<Exclude<ConnectOutcome, "saved">, string> = {
  invalid: "settings.connection_err_invalid",
  unreachable: "settings.connection_err_unreachable",
};

/** Using another computer's agent: a link that does not parse is refused before any request. */
export async function connectToShareLink<R>(link: string, deps: ConnectDeps<R>): Promise<ConnectOutcome> {
  const record = deps.parse(link);
  if (!record) return "invalid";
  const outcome = await deps.test(record).catch(() => "unreachable");
  if (outcome !== "ok") return outcome === "invalid" ? "invalid" : "unreachable";
  deps.save(record);
  deps.reload();
  return "saved";
}
