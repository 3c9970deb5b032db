import { For, Show, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { t } from "../../core/i18n";
import { AgentIcon, ChatIcon, CheckSquareIcon, FolderIcon, NoteIcon, SettingsIcon } from "../../core/icons";
import { TABS, TAB_LABEL_KEYS, type MemoMode, type Tab } from "../logic/navigation";
import { memoMode, switchMemoMode, switchTab, tab } from "./navigation";
import { paneEntry, paneIdOf, runHook } from "./registry";
import { closeDrawer } from "./windowState";

const TAB_ICONS: Record<Tab, (props: { class?: string }) => JSX.Element> = {
  chat: ChatIcon,
  agent: AgentIcon,
  projects: FolderIcon,
  todo: CheckSquareIcon,
  memo: NoteIcon,
  settings: SettingsIcon,
};

/** Presses in the drawer that open something close it; these controls inside them do not. */
const CLOSES_DRAWER =
  ".thread-item, .search-hit, .todo-nav, .schedule-open-btn, .settings-index-item, .memo-new-btn, .skill-card, .template-open";
const KEEPS_DRAWER = ".thread-delete, .memo-pin, .skill-menu, .sidebar-tab";

/** Whether a press inside the sidebar closes the phone drawer. */
export function pressClosesDrawer(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  if (!el) return false;
  return el.closest(CLOSES_DRAWER) !== null && el.closest(KEEPS_DRAWER) === null;
}

function hasDot(which: Tab): boolean {
  return runHook("tabDot", which) === true;
}

function TabBar() {
  return (
    <nav class="sidebar-tabs" aria-label={t("nav.menu")}>
      <For each={TABS}>
        {(id) => {
          const Icon = TAB_ICONS[id];
          const label = t(TAB_LABEL_KEYS[id]);
          return (
            <button
              type="button"
              class="sidebar-tab"
              classList={{ active: tab() === id, "sidebar-tab-settings": id === "settings" }}
              data-tab={id}
              title={label}
              aria-label={label}
              aria-current={tab() === id ? "page" : undefined}
              onClick={() => void switchTab(id)}
            >
              <Icon class="sidebar-tab-icon" />
              <Show when={hasDot(id)}>
                <span class="sidebar-tab-dot" aria-hidden="true" />
              </Show>
            </button>
          );
        }}
      </For>
    </nav>
  );
}

function MemoModeSwitch() {
  const option = (mode: MemoMode, key: string) => (
    <button
      type="button"
      class="segmented-tab memo-mode-tab"
      classList={{ active: memoMode() === mode }}
      aria-pressed={memoMode() === mode}
      data-mode={mode}
      onClick={() => void switchMemoMode(mode)}
    >
      {t(key)}
    </button>
  );
  return (
    <div class="memo-mode-switch segmented" role="group">
      {option("memo", "tabs.memo")}
      {option("diary", "tabs.diary")}
    </div>
  );
}

/** The tab bar and, below it, the current tab's own list; `hidden` is the closed phone drawer. */
export function Sidebar(props: { hidden?: boolean }) {
  return (
    <aside
      class="sidebar"
      inert={props.hidden || undefined}
      onClick={(event) => {
        if (pressClosesDrawer(event.target)) closeDrawer();
      }}
    >
      <TabBar />
      <div class="sidebar-list" data-tab={tab()}>
        <Show when={tab() === "memo"}>
          <MemoModeSwitch />
        </Show>
        <Show when={paneEntry(paneIdOf(tab(), memoMode()))?.sidebar}>{(list) => <Dynamic component={list()} />}</Show>
      </div>
    </aside>
  );
}
