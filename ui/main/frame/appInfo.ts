// The gateway's application information and the desktop application's own update check.
import { fetchAppInfo } from "../../core/api";
import { checkForUpdate } from "../../core/bridge";
import { isDesktop } from "../../core/gateway";
import { UPDATE_CHECK_THROTTLE_MS } from "../logic/timing";
import { alignGatewayVersion } from "../../setup/bootGate";
import { setAppInfoFrom, setShellUpdateFound } from "./windowState";

/** Loads the app information, takes over its flags and keeps the gateway's version aligned. */
export async function reloadAppInfo(): Promise<void> {
  let version: string;
  try {
    version = setAppInfoFrom(await fetchAppInfo()).version;
  } catch {
    return;
  }
  await alignGatewayVersion(version);
}

/** Asks the shell's updater whether a newer signed build exists. */
let queryUpdater: (force: boolean) => Promise<boolean> = async (force) => (await checkForUpdate(force)) !== null;

/** Replaces the updater's check (tests). */
export function setUpdateQuery(query: (force: boolean) => Promise<boolean>): void {
  queryUpdater = query;
}

let lastCheckStart: number | null = null;

/**
 * The desktop application's update check: forced at start-up and hourly, otherwise
 * at most once per five minutes. Resolves whether an update was found; a failed
 * check leaves the flag as it was.
 */
export async function checkShellUpdate(force: boolean, now: number = Date.now()): Promise<boolean> {
  if (!isDesktop()) return false;
  if (!force && lastCheckStart !== null && now - lastCheckStart < UPDATE_CHECK_THROTTLE_MS) return false;
  lastCheckStart = now;
  try {
    const found = await queryUpdater(force);
    setShellUpdateFound(found);
    return found;
  } catch {
    return false;
  }
}
