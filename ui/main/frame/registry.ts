// The table through which the areas of the interface plug into the main window:
// which list and pane each tab shows, which view shows each kind of open item,
// and the hooks the frame calls (reloads, first-item look-ups, live events).
// The frame reads only this table; it never imports an area's modules.
//
// An area's entry is registered eagerly and stays small: its hooks point at the
// area's state modules (so a reload or a live event reaches them even when the
// area's views were never opened), while its views are lazy components that
// load in their own chunks when first shown.
import type { Component } from "solid-js";
import type { Detail, MemoMode, Tab } from "../logic/navigation";

/** A place in the sidebar and main pane: a tab, with the Memos tab split by its mode. */
export type PaneId = Tab | "diary";

export function paneIdOf(tab: Tab, memoMode: MemoMode): PaneId {
  return tab === "memo" && memoMode === "diary" ? "diary" : tab;
}

export type DetailKind = Exclude<Detail["kind"], "none" | "preview">;

export interface PaneEntry {
  /** The tab's own list under the tab bar. */
  sidebar?: Component;
  /** The tab's main pane while nothing is open. */
  main?: Component;
}

/** Named operations an area offers the frame. Every one is optional; a missing one is skipped. */
export interface FrameHooks {
  /** To-do list (the to-do tab). */
  reloadTodos(): unknown;
  /** Memo list (memo mode of the Memos tab). */
  reloadMemos(): unknown;
  /** Diary entries and reviews (diary mode of the Memos tab). */
  reloadDiary(): unknown;
  /** Project list (the Projects tab). */
  reloadProjects(): unknown;
  /** Data of the skills page (settings section "skills"). */
  reloadSkillsPage(): unknown;
  /** File name of the first memo of the (filtered) memo list, or null. */
  firstMemo(): string | null | undefined | Promise<string | null | undefined>;
  /** Selects the newest diary date. */
  selectNewestLogDate(): unknown;
  /** Id of the first project of the list, or null. */
  firstProject(): string | null | undefined;
  /** Loads the to-do focus note at start-up. */
  loadFocusNote(): unknown;
  /** Writes a pending focus note when the view goes away. */
  flushFocusNote(): unknown;
  /** Hands a grow-import progress event to the grow store. */
  handleGrowImport(event: unknown): unknown;

  /** The Chats tab's data: outside threads, then the shown conversation when it has no lines. */
  refreshChatTab(): unknown;
  /** After (re)connecting and on resume: the thread list and, on the Chats tab, the shown messages. */
  catchUpChat(currentTab: Tab): unknown;
  /** Tidies the shown conversation when the user leaves it (organise on leave). */
  organizeOnLeave(): unknown;
  reloadThreads(): unknown;
  reloadExternalThreads(): unknown;
  /** Starts the areas' clocks (relative times); returns what stops them. */
  startClocks(): (() => void) | void;
  /** Opens a conversation from an in-app thread link. */
  openThreadLink(id: string): unknown;
  /** Shows a conversation in the chat (optionally scrolled to a line). */
  openConversation(id: string, highlight?: string): unknown;
  /** Starts a new, empty conversation in the chat. */
  startNewConversation(): unknown;
  /** Opens a new conversation with a memo attached, ready for the user's message. */
  discussMemo(filename: string, title: string, content: string): unknown;
  /** Sends a comment about a skill in a new conversation. */
  sendSkillComment(text: string): unknown;
  /** Loads a conversation's messages into the chat ("bottom", "restore" or a line to highlight). */
  loadConversationMessages(id: string, mode?: unknown): unknown;
  scrollChatToBottom(): unknown;
  /** Puts the cursor into the history search. */
  focusSearch(): unknown;
  /** A text submitted in the quick palette. */
  handlePaletteSubmit(payload: unknown): unknown;

  /** The reply-arrived rule for one reply. */
  onReplyArrived(text: string, conversationId: string): unknown;
  notifyAlways(title: string, body: string, sound?: boolean): unknown;
  notifyIfUnfocused(title: string, body: string, sound?: boolean): unknown;
  bounceDock(): unknown;
  /** Whether a tab's button shows the attention dot. */
  tabDot(tab: Tab): boolean;
}

export interface AreaEntry {
  /** The area's name, for messages. */
  name: string;
  panes?: Partial<Record<PaneId, PaneEntry>>;
  details?: Partial<Record<DetailKind, Component<{ detail: Detail }>>>;
  hooks?: Partial<FrameHooks>;
  /** Settings sections the area shows (keys of the settings index), each a lazy view. */
  settingsSections?: Partial<Record<string, Component>>;
}

const panes = new Map<PaneId, PaneEntry>();
const details = new Map<DetailKind, Component<{ detail: Detail }>>();
const settingsSections = new Map<string, Component>();
const hooks: Partial<Record<keyof FrameHooks, { area: string; run: (...args: never[]) => unknown }>> = {};
const owners = new Map<string, string>();

function claim(slot: string, area: string): void {
  const owner = owners.get(slot);
  if (owner !== undefined && owner !== area) throw new Error(`${slot} is registered by ${owner} and ${area}`);
  owners.set(slot, area);
}

/**
 * Adds an area's entry to the table; returns what removes it again. Two areas
 * claiming the same pane, detail kind or hook is a programming error.
 */
export function registerArea(entry: AreaEntry): () => void {
  for (const [id, pane] of Object.entries(entry.panes ?? {}) as [PaneId, PaneEntry][]) {
    claim(`pane ${id}`, entry.name);
    panes.set(id, pane);
  }
  for (const [kind, view] of Object.entries(entry.details ?? {}) as [DetailKind, Component<{ detail: Detail }>][]) {
    claim(`detail ${kind}`, entry.name);
    details.set(kind, view);
  }
  for (const [key, view] of Object.entries(entry.settingsSections ?? {}) as [string, Component][]) {
    claim(`section ${key}`, entry.name);
    settingsSections.set(key, view);
  }
  for (const [name, run] of Object.entries(entry.hooks ?? {}) as [keyof FrameHooks, (...a: never[]) => unknown][]) {
    claim(`hook ${name}`, entry.name);
    hooks[name] = { area: entry.name, run };
  }
  return () => {
    for (const [slot, owner] of [...owners]) {
      if (owner !== entry.name) continue;
      owners.delete(slot);
      const [kind, id] = slot.split(" ") as [string, string];
      if (kind === "pane") panes.delete(id as PaneId);
      else if (kind === "detail") details.delete(id as DetailKind);
      else if (kind === "section") settingsSections.delete(id);
      else delete hooks[id as keyof FrameHooks];
    }
  };
}

export function paneEntry(id: PaneId): PaneEntry | undefined {
  return panes.get(id);
}

export function detailView(kind: Detail["kind"]): Component<{ detail: Detail }> | undefined {
  return kind === "none" || kind === "preview" ? undefined : details.get(kind);
}

/** The view of a settings section some area registered. */
export function settingsSectionView(key: string): Component | undefined {
  return settingsSections.get(key);
}

/** Keys of the settings sections the areas registered. */
export function settingsSectionKeys(): string[] {
  return [...settingsSections.keys()];
}

/** Whether some area provides the hook. */
export function hasHook(name: keyof FrameHooks): boolean {
  return hooks[name] !== undefined;
}

/** Calls a hook synchronously; undefined when no area provides it or when it throws. */
export function runHook<K extends keyof FrameHooks>(
  name: K,
  ...args: Parameters<FrameHooks[K]>
): ReturnType<FrameHooks[K]> | undefined {
  const hook = hooks[name]?.run as ((...a: Parameters<FrameHooks[K]>) => ReturnType<FrameHooks[K]>) | undefined;
  if (!hook) return undefined;
  try {
    return hook(...args);
  } catch {
    return undefined;
  }
}

/** Calls a hook and waits for it; its failure (thrown or rejected) is swallowed. */
export async function callHook<K extends keyof FrameHooks>(
  name: K,
  ...args: Parameters<FrameHooks[K]>
): Promise<Awaited<ReturnType<FrameHooks[K]>> | undefined> {
  try {
    return (await runHook(name, ...args)) as Awaited<ReturnType<FrameHooks[K]>> | undefined;
  } catch {
    return undefined;
  }
}

/**
 * Provides some hooks outside any area (tests stand in for an area this way);
 * returns what removes them.
 */
export function provideFrameHooks(provided: Partial<FrameHooks>): () => void {
  return registerArea({ name: `provided-${++provisions}`, hooks: provided });
}
let provisions = 0;
