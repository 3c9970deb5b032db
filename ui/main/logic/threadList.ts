// The thread list of the Chats tab: shown order, tags, tag filter, reload and rename rules.

import type { LocalThread, ThreadMeta } from "./chatSend";

const SHOWN_TAGS = 5;

/** The tags that count: the first five non-blank ones, trimmed. */
export function threadTags(thread: { tags?: readonly string[] }): string[] {
  const out: string[] = [];
  for (const tag of thread.tags ?? []) {
    if (typeof tag !== "string") continue;
    const trimmed = tag.trim();
    if (trimmed === "") continue;
    out.push(trimmed);
    if (out.length === SHOWN_TAGS) break;
  }
  return out;
}

/** The tag filter to set for a pressed tag, or null when it is blank (nothing happens). */
export function normalizeTagFilter(tag: string): string | null {
  const trimmed = tag.trim();
  return trimmed === "" ? null : trimmed;
}

/** Threads one of whose counted tags equals the filter, ignoring letter case; all threads without a filter. */
export function filterByTag<T extends { tags?: readonly string[] }>(threads: readonly T[], filter: string | null): T[] {
  if (filter === null) return [...threads];
  const wanted = filter.toLowerCase();
  return threads.filter((t) => threadTags(t).some((tag) => tag.toLowerCase() === wanted));
}

/** Local conversations the gateway does not list yet (newest first), followed by the gateway's list. */
export function shownThreadList<T extends ThreadMeta>(
  threads: readonly T[],
  local: ReadonlyMap<string, LocalThread>,
): (T | LocalThread["meta"])[] {
  const listed = new Set(threads.map((t) => t.id));
  const pending = [...local.values()]
    .map((entry) => entry.meta)
    .filter((meta) => !listed.has(meta.id))
    .sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));
  return [...pending, ...threads];
}

export interface ThreadListReload {
  localThreads: Map<string, LocalThread>;
  /** A conversation to make active and load, when the active one is unknown everywhere. */
  openFirst: string | null;
}

/** What a freshly loaded thread list changes: the gateway takes over listed local conversations. */
export function applyThreadListReload(
  threads: readonly { id: string }[],
  local: ReadonlyMap<string, LocalThread>,
  activeId: string,
  freshId: string | null,
): ThreadListReload {
  const listed = new Set(threads.map((t) => t.id));
  const localThreads = new Map([...local].filter(([id]) => !listed.has(id)));
  const known = listed.has(activeId) || localThreads.has(activeId) || activeId === freshId;
  return { localThreads, openFirst: threads.length > 0 && !known ? threads[0].id : null };
}

export interface RenameContext {
  viewingExternal: boolean;
  activeId: string;
  freshId: string | null;
  threads: readonly { id: string }[];
}

export function canRename(ctx: RenameContext): boolean {
  return (
    !ctx.viewingExternal &&
    ctx.activeId !== "" &&
    ctx.activeId !== ctx.freshId &&
    ctx.threads.some((t) => t.id === ctx.activeId)
  );
}

/** The new title to send when a rename is committed, or null when nothing is to be sent. */
export function renameTitleToSend(edited: string, currentTitle: string): string | null {
  const trimmed = edited.trim();
  return trimmed === "" || trimmed === currentTitle ? null : trimmed;
}

/** Shown name of an outside chat channel. */
export function externalChannelLabel(channel: string): "Discord" | "Telegram" {
  return channel === "discord" ? "Discord" : "Telegram";
}

/** Scroll-memory key of a conversation or of a thread from another channel. */
export function scrollMemoryKey(activeId: string, external: { channel: string; id: string } | null): string {
  return external ? `external:${external.channel}:${external.id}` : activeId;
}

/** A search hit's summary with runs of white space collapsed, trimmed. */
export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/** Whether deleting a conversation needs a request: not for one that only lives in this window. */
export function deleteNeedsRequest(id: string, threads: readonly { id: string }[], local: ReadonlyMap<string, unknown>): boolean {
  return !(local.has(id) && !threads.some((t) => t.id === id));
}
