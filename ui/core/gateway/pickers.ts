// Native file pickers. The dialog module is its own chunk, loaded at first use.
import { invokeCommand } from "../bridge";
import type { DialogFilter } from "../dialogModule";

const BACKUP_FILTERS: DialogFilter[] = [{ name: "Backup", extensions: ["tar.gz", "tgz", "gz"] }];

const loadDialogs = () => import("../dialogModule");

async function chosenPath(pick: () => Promise<unknown>): Promise<string | null> {
  try {
    const chosen = await pick();
    return typeof chosen === "string" ? chosen : null;
  } catch {
    return null;
  }
}

/** The chosen save location, or null when cancelled or unavailable. */
export function pickSaveFile(defaultPath?: string): Promise<string | null> {
  return chosenPath(async () => (await loadDialogs()).save(invokeCommand, { defaultPath, filters: BACKUP_FILTERS }));
}

export function pickBackupArchive(): Promise<string | null> {
  return chosenPath(async () => (await loadDialogs()).open(invokeCommand, { directory: false, multiple: false, filters: BACKUP_FILTERS }));
}

export function pickDirectory(): Promise<string | null> {
  return chosenPath(async () => (await loadDialogs()).open(invokeCommand, { directory: true, multiple: false }));
}
