// Saving an assistant answer as a memo, and copying text with the shell as fallback.

import { memoFileNameForText } from "./memoName";

export interface SaveToMemoDeps {
  /** File names of the stored memos, fresh from the gateway. */
  listMemoNames(): Promise<string[]>;
  /** The memo list already loaded, used when the fresh read fails. */
  loadedMemoNames(): string[];
  /** Stores the memo; resolves with the stored file name. */
  saveMemo(filename: string, content: string): Promise<string>;
  reloadMemos(): Promise<void> | void;
  /** Lets the gateway title and tag the memo; resolves false when it did not. */
  finalizeMemo(filename: string): Promise<boolean>;
  /** The localised "New memo" text. */
  newMemoName: string;
}

export type SaveToMemoResult = { kind: "empty" } | { kind: "saved"; filename: string } | { kind: "failed" };

/**
 * Saves the answer under a free name. "saved" means: show the saved mark and the saved toast;
 * "failed": the failure toast. The finishing touch runs afterwards without being waited for.
 */
export async function saveAnswerToMemo(text: string, deps: SaveToMemoDeps): Promise<SaveToMemoResult> {
  const content = text.trim();
  if (content === "") return { kind: "empty" };
  try {
    let names: string[];
    try {
      names = await deps.listMemoNames();
    } catch {
      names = deps.loadedMemoNames();
    }
    const filename = memoFileNameForText(content, names, deps.newMemoName) ?? `${deps.newMemoName}.md`;
    const stored = (await deps.saveMemo(filename, content)) || filename;
    try {
      await deps.reloadMemos();
    } catch {
      // the list keeps its last data
    }
    void deps
      .finalizeMemo(stored)
      .then((ok) => (ok ? deps.reloadMemos() : undefined))
      .catch(() => undefined);
    return { kind: "saved", filename: stored };
  } catch {
    return { kind: "failed" };
  }
}

export interface CopyDeps {
  pageClipboard?: (text: string) => Promise<void>;
  shellCopy?: (text: string) => Promise<unknown>;
}

/** The page's clipboard first, then the shell's `copy_text`; false when both fail. */
export async function copyTextWithFallback(text: string, deps: CopyDeps): Promise<boolean> {
  for (const copy of [deps.pageClipboard, deps.shellCopy]) {
    if (!copy) continue;
    try {
      await copy(text);
      return true;
    } catch {
      // try the next way
    }
  }
  return false;
}
