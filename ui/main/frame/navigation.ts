// The main window's navigation: current tab, memo mode, the open item (detail)
// and the operations the feature views use to move between them.
import { batch, createRoot, createSignal } from "solid-js";
import { accessRefused, newConversationId, openFile } from "../../core/gateway";
import { canPreviewFile, loadFilePreview } from "../../core/render";
import { chatState } from "../../core/stores/chatState";
import { agentStore } from "../../core/stores/agentStore";
import {
  NO_DETAIL,
  RETURN_STORAGE_KEY,
  parseReturnPoint,
  planTabSwitch,
  readNavigationState,
  serializeReturnPoint,
  writeNavigationState,
  type Detail,
  type FirstItem,
  type KeyValueStorage,
  type MemoMode,
  type PreviewState,
  type Tab,
} from "../logic/navigation";
import { resumeLive } from "./mainChannel";
import { callHook } from "./registry";
import { closeDrawer } from "./windowState";

export type { Detail, MemoMode, PreviewState, Tab } from "../logic/navigation";

const nav = createRoot(() => {
  const [tab, setTab] = createSignal<Tab>("chat");
  const [memoMode, setMemoMode] = createSignal<MemoMode>("memo");
  const [detail, setDetail] = createSignal<Detail>(NO_DETAIL);
  const [rememberedProject, setRememberedProject] = createSignal<string | null>(null);
  return { tab, setTab, memoMode, setMemoMode, detail, setDetail, rememberedProject, setRememberedProject };
});

export const { tab, memoMode, detail, rememberedProject } = nav;

function pageStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * Puts back the tab, memo mode, open memo and active conversation kept from the
 * last visit; with no conversation kept (and none shown yet) a new one is made.
 */
export function restoreNavigation(storage: KeyValueStorage | null = pageStorage(), session: SessionStorage | null = sessionPages()): void {
  const saved = readNavigationState(storage);
  // A restart the user asked for from a view comes back to that view, once.
  let back = null;
  try {
    back = parseReturnPoint(session?.getItem(RETURN_STORAGE_KEY));
    session?.removeItem(RETURN_STORAGE_KEY);
  } catch {
    back = null;
  }
  batch(() => {
    nav.setTab(back?.tab ?? saved.tab);
    nav.setMemoMode(saved.memoMode);
    nav.setDetail(back?.detail ?? saved.detail);
    chatState.setActiveId(saved.activeId ?? (chatState.activeId() || newConversationId()));
  });
}

type SessionStorage = KeyValueStorage & { removeItem(key: string): void };

function sessionPages(): SessionStorage | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

/** Keeps the current tab and open item for the reload after a restart of the service. */
export function keepPlaceForRestart(session: KeyValueStorage | null = sessionPages()): void {
  try {
    session?.setItem(RETURN_STORAGE_KEY, serializeReturnPoint({ tab: nav.tab(), detail: nav.detail() }));
  } catch {
    // not kept: the reload opens where the kept navigation says
  }
}

/** Writes the four kept values; called whenever one of them changes. */
export function persistNavigation(storage: KeyValueStorage | null = pageStorage()): void {
  const activeId = chatState.activeId();
  writeNavigationState(storage, {
    tab: nav.tab(),
    memoMode: nav.memoMode(),
    detail: nav.detail(),
    activeId: activeId.trim() === "" ? undefined : activeId,
  });
}

async function settle(...runs: (() => unknown)[]): Promise<void> {
  await Promise.allSettled(
    runs.map(async (run) => {
      await run();
    }),
  );
}

/** Reloads the current tab's data; every failure is ignored. */
export async function refreshTabData(): Promise<void> {
  switch (nav.tab()) {
    case "todo":
      await settle(
        () => callHook("reloadTodos"),
        () => agentStore.refreshConnections(),
      );
      return;
    case "memo":
      await (nav.memoMode() === "diary" ? callHook("reloadDiary") : callHook("reloadMemos"));
      return;
    case "projects":
      await callHook("reloadProjects");
      return;
    case "settings": {
      const d = nav.detail();
      if (d.kind === "settings" && d.section === "skills") await callHook("reloadSkillsPage");
      return;
    }
    case "chat":
      await callHook("refreshChatTab");
      return;
    case "agent":
      await settle(
        () => agentStore.refreshTasks(),
        () => agentStore.refreshConnections(),
        () => agentStore.refreshSettings(),
        () => agentStore.refreshBriefing(),
      );
      return;
  }
}

/** Reloads a tab's data when it is the current one (live frames name the tab they saw). */
export function reloadTabData(which: string): Promise<void> {
  return which === nav.tab() ? refreshTabData() : Promise.resolve();
}

async function openFirstItem(item: FirstItem): Promise<void> {
  switch (item.kind) {
    case "firstMemo": {
      const filename = await callHook("firstMemo");
      // The user may have gone on to the log or another tab while the list loaded.
      if (filename && nav.tab() === "memo" && nav.memoMode() === "memo") openMemo(filename);
      return;
    }
    case "newestLogDate":
      await callHook("selectNewestLogDate");
      return;
    case "firstProject": {
      const id = await callHook("firstProject");
      if (id) openProject(id);
      return;
    }
    case "settingsSection":
      openSettingsSection(item.section);
      return;
    case "none":
      return;
  }
}

function leaveChat(): void {
  // tidying up the shown thread never blocks a tab switch
  void callHook("organizeOnLeave");
}

/** Switches to another tab: tidies the shown thread when leaving Chats, reloads, opens the tab's first item. */
export async function switchTab(next: Tab): Promise<void> {
  const plan = planTabSwitch(nav.tab(), next, nav.memoMode());
  if (!plan) return;
  if (plan.organizeShownThread) leaveChat();
  batch(() => {
    nav.setDetail(NO_DETAIL);
    nav.setTab(plan.tab);
  });
  await refreshTabData();
  await openFirstItem(plan.firstItem);
}

/** Makes a tab current without tidying up, reloading or opening a first item. */
export function setTabDirect(next: Tab): void {
  nav.setTab(next);
}

export async function switchMemoMode(mode: MemoMode): Promise<void> {
  if (mode === nav.memoMode()) return;
  batch(() => {
    nav.setDetail(NO_DETAIL);
    nav.setMemoMode(mode);
  });
  await refreshTabData();
  if (nav.tab() === "memo") await openFirstItem(mode === "memo" ? { kind: "firstMemo" } : { kind: "newestLogDate" });
}

export function clearDetail(): void {
  nav.setDetail(NO_DETAIL);
}

export async function openAgentTask(id: string, focus?: "result"): Promise<void> {
  try {
    await agentStore.refreshTasks();
  } catch {
    // the task detail shows what the store has
  }
  batch(() => {
    nav.setTab("agent");
    closeDrawer();
    nav.setDetail(focus ? { kind: "agentTask", id, focus } : { kind: "agentTask", id });
  });
}

export function openProject(id: string): void {
  batch(() => {
    nav.setRememberedProject(null);
    nav.setDetail({ kind: "project", id });
  });
}

/** Remembers the project whose reference is being opened, for the back-to-project bar. */
export function rememberProject(id: string | null): void {
  nav.setRememberedProject(id);
}

/** The back-to-project bar: Projects becomes current and the remembered project opens again. */
export function backToProject(): void {
  const id = nav.rememberedProject();
  if (!id) return;
  batch(() => {
    nav.setTab("projects");
    closeDrawer();
    openProject(id);
  });
}

export function openMemo(filename: string): void {
  nav.setDetail({ kind: "memo", filename, isNew: false });
}

export function newMemo(): void {
  nav.setDetail({ kind: "memo", filename: "", isNew: true });
}

export function openSkill(id: string): void {
  nav.setDetail({ kind: "skill", id });
}

export function openTemplate(id: string): void {
  nav.setDetail({ kind: "template", id });
}

export function openSettingsSection(section: string): void {
  nav.setDetail({ kind: "settings", section });
  if (section === "skills") void callHook("reloadSkillsPage");
}

export function openSchedules(): void {
  nav.setDetail({ kind: "schedules" });
}

export function openGrowTheme(id: string): void {
  nav.setDetail({ kind: "growTheme", id });
}

export function openGrowImport(): void {
  nav.setDetail({ kind: "growImport" });
}

/** Shows read-only content (a file, a skill output) as the open item. */
export function openPreview(state: PreviewState): void {
  nav.setDetail({ kind: "preview", state });
}

export function closePreview(): void {
  if (nav.detail().kind === "preview") nav.setDetail(NO_DETAIL);
}

/** Shows a local file as a preview when it can be rendered, else hands it to the system. */
export async function openFilePath(path: string): Promise<void> {
  if (canPreviewFile(path)) {
    try {
      const preview = await loadFilePreview(path);
      openPreview({ title: preview.name, content: preview.content, source: "output", key: `file:${path}`, filePath: path });
      return;
    } catch {
      // falls through to the system opener
    }
  }
  try {
    await openFile(path);
  } catch {
    // nothing more to try
  }
}

/** Catches up when the window gains focus or the page becomes visible again. */
export function resumeMainWindow(): void {
  // Without an accepted key there is nothing to catch up with.
  if (accessRefused()) return;
  resumeLive();
}
