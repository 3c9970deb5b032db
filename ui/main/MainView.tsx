import { For } from "solid-js";
import { t } from "../core/i18n";
import { AgentIcon, ChatIcon, CheckSquareIcon, FolderIcon, NoteIcon, SettingsIcon } from "../core/icons";

const TABS = [
  { id: "chat", label: "tabs.chat", Icon: ChatIcon },
  { id: "agent", label: "tabs.agent", Icon: AgentIcon },
  { id: "projects", label: "tabs.projects", Icon: FolderIcon },
  { id: "todo", label: "tabs.todo", Icon: CheckSquareIcon },
  { id: "memo", label: "tabs.memo", Icon: NoteIcon },
  { id: "settings", label: "tabs.settings", Icon: SettingsIcon },
] as const;

/** The main window frame: the tab bar and an empty main area for now. */
export function MainView() {
  return (
    <div class="layout main-view">
      <nav class="sidebar">
        <For each={TABS}>
          {(tab) => (
            <button
              type="button"
              class="sidebar-tab"
              classList={{ active: tab.id === "chat", "sidebar-tab-settings": tab.id === "settings" }}
              data-tab={tab.id}
              title={t(tab.label)}
              aria-label={t(tab.label)}
            >
              <tab.Icon />
            </button>
          )}
        </For>
      </nav>
      <main class="chat-area">
        <div class="empty-pane">
          <span class="empty-pane-mark">Korvel</span>
        </div>
      </main>
    </div>
  );
}
