// Tabs, the open-item record and the navigation state kept across reloads.

export const TABS = ["chat", "agent", "projects", "todo", "memo", "settings"] as const;
export type Tab = (typeof TABS)[number];

export const TAB_LABEL_KEYS: Record<Tab, string> = {
  chat: "tabs.chat",
  agent: "tabs.agent",
  projects: "tabs.projects",
  todo: "tabs.todo",
  memo: "tabs.memo",
  settings: "tabs.settings",
};

export type MemoMode = "memo" | "diary";

export interface PreviewState {
  title: string;
  content: string;
  source: string;
  key: string;
  filePath?: string;
  backToSkillId?: string;
}

export type Detail =
  | { kind: "none" }
  | { kind: "settings"; section: string }
  | { kind: "skill"; id: string }
  | { kind: "template"; id: string }
  | { kind: "schedules" }
  | { kind: "memo"; filename: string; isNew: boolean }
  | { kind: "preview"; state: PreviewState }
  | { kind: "agentTask"; id: string; focus?: "result" }
  | { kind: "project"; id: string }
  | { kind: "growTheme"; id: string }
  | { kind: "growImport" };

export const NO_DETAIL: Detail = { kind: "none" };

export interface NavigationState {
  tab: Tab;
  memoMode: MemoMode;
  detail: Detail;
  activeId?: string;
}

export const NAVIGATION_STORAGE_KEY = "korvel-navigation-state-v1";

/** Tabs that may come back after a reload; "settings" restores as "chat". */
const RESTORABLE_TABS: readonly Tab[] = ["chat", "agent", "projects", "todo", "memo"];

export function defaultNavigationState(): NavigationState {
  return { tab: "chat", memoMode: "memo", detail: NO_DETAIL };
}

export function isTab(value: unknown): value is Tab {
  return typeof value === "string" && (TABS as readonly string[]).includes(value);
}

function isNonBlankString(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

/** Turns the stored JSON text (or nothing) into a navigation state; anything unreadable gives the defaults. */
export function parseNavigationState(raw: string | null | undefined): NavigationState {
  const state = defaultNavigationState();
  if (raw == null) return state;
  let data: unknown;
  try {
    data = JSON.parse(raw);
  } catch {
    return state;
  }
  if (data === null || typeof data !== "object" || Array.isArray(data)) return state;
  const record = data as Record<string, unknown>;

  if (isNonBlankString(record.activeId)) state.activeId = record.activeId;
  if (typeof record.tab === "string" && (RESTORABLE_TABS as readonly string[]).includes(record.tab)) {
    state.tab = record.tab as Tab;
  }
  if (record.memoMode === "memo" || record.memoMode === "diary") state.memoMode = record.memoMode;

  const detail = record.detail;
  if (detail !== null && typeof detail === "object" && !Array.isArray(detail)) {
    const d = detail as Record<string, unknown>;
    if (d.kind === "memo" && isNonBlankString(d.filename)) {
      state.detail = { kind: "memo", filename: d.filename, isNew: false };
    }
  }
  return state;
}

/** The JSON text stored for a state: only a saved memo is remembered as the open item. */
export function serializeNavigationState(state: NavigationState): string {
  const out: Record<string, unknown> = {
    tab: state.tab === "settings" ? "chat" : state.tab,
    memoMode: state.memoMode,
  };
  if (state.activeId !== undefined) out.activeId = state.activeId;
  const d = state.detail;
  if (d.kind === "memo" && !d.isNew && d.filename.trim() !== "") {
    out.detail = { kind: "memo", filename: d.filename };
  }
  return JSON.stringify(out);
}

/** The subset of the Storage interface the navigation state needs. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function readNavigationState(storage: KeyValueStorage | null | undefined): NavigationState {
  try {
    return parseNavigationState(storage?.getItem(NAVIGATION_STORAGE_KEY));
  } catch {
    return defaultNavigationState();
  }
}

export function writeNavigationState(storage: KeyValueStorage | null | undefined, state: NavigationState): void {
  try {
    storage?.setItem(NAVIGATION_STORAGE_KEY, serializeNavigationState(state));
  } catch {
    // storage full or unavailable: the state is simply not kept
  }
}

/** What opens after a tab switch (or a memo-mode switch) once the tab's data is loaded. */
export type FirstItem =
  | { kind: "none" }
  | { kind: "firstMemo" }
  | { kind: "newestLogDate" }
  | { kind: "firstProject" }
  | { kind: "settingsSection"; section: string };

export function firstItemFor(tab: Tab, memoMode: MemoMode): FirstItem {
  switch (tab) {
    case "memo":
      return memoMode === "memo" ? { kind: "firstMemo" } : { kind: "newestLogDate" };
    case "projects":
      return { kind: "firstProject" };
    case "settings":
      return { kind: "settingsSection", section: "memory" };
    default:
      return { kind: "none" };
  }
}

export interface TabSwitchPlan {
  /** Tidy up the shown thread because the Chats tab is being left. */
  organizeShownThread: boolean;
  tab: Tab;
  firstItem: FirstItem;
}

/** The steps of a tab switch; null when the tab is already current. */
export function planTabSwitch(current: Tab, next: Tab, memoMode: MemoMode): TabSwitchPlan | null {
  if (current === next) return null;
  return { organizeShownThread: current === "chat", tab: next, firstItem: firstItemFor(next, memoMode) };
}

/** The back-to-project bar stands above the main area in these cases. */
export function showBackToProject(rememberedProject: string | null | undefined, detail: Detail, tab: Tab): boolean {
  return !!rememberedProject && detail.kind !== "project" && (tab === "chat" || tab === "agent" || tab === "memo");
}

/** Where a restart of the service brings the page back: the tab and the open item, for the one reload. */
export const RETURN_STORAGE_KEY = "korvel-return-after-restart";

export interface ReturnPoint {
  tab: Tab;
  detail: Detail;
}

export function serializeReturnPoint(point: ReturnPoint): string {
  const d = point.detail;
  const detail = d.kind === "schedules" || d.kind === "growImport" ? { kind: d.kind } : d.kind === "settings" ? { kind: d.kind, section: d.section } : NO_DETAIL;
  return JSON.stringify({ tab: point.tab, detail });
}

/** The kept place, or null when there is none or it is not one this rule writes. */
export function parseReturnPoint(raw: string | null | undefined): ReturnPoint | null {
  let data: unknown;
  try {
    data = JSON.parse(raw ?? "");
  } catch {
    return null;
  }
  if (data === null || typeof data !== "object") return null;
  const { tab, detail } = data as { tab?: unknown; detail?: { kind?: unknown; section?: unknown } };
  if (typeof tab !== "string" || !(TABS as readonly string[]).includes(tab)) return null;
  const kind = detail?.kind;
  if (kind === "schedules" || kind === "growImport") return { tab: tab as Tab, detail: { kind } };
  if (kind === "settings" && typeof detail?.section === "string" && detail.section !== "") {
    return { tab: tab as Tab, detail: { kind, section: detail.section } };
  }
  return { tab: tab as Tab, detail: NO_DETAIL };
}
