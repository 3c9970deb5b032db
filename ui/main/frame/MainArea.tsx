import { Match, Show, Switch } from "solid-js";
import { t } from "../../core/i18n";
import { ChatView } from "../chat/ChatView";
import { showBackToProject, type Detail } from "../logic/navigation";
import { EmptyPane } from "./EmptyPane";
import { backToProject, detail, memoMode, rememberedProject, tab } from "./navigation";
import { PreviewPanel } from "./PreviewPanel";

function BackToProjectBar() {
  return (
    <Show when={showBackToProject(rememberedProject(), detail(), tab())}>
      <div class="back-to-project">
        <button type="button" class="back-to-project-btn" onClick={backToProject}>
          <span aria-hidden="true">←</span> {t("project.back_to_project")}
        </button>
      </div>
    </Show>
  );
}

/** The tab's own view while nothing is open. */
function TabView() {
  return (
    <Switch fallback={<EmptyPane />}>
      <Match when={tab() === "chat"}>
        <ChatView />
      </Match>
      <Match when={tab() === "memo" && memoMode() === "diary"}>
        <EmptyPane detail="diary" />
      </Match>
    </Switch>
  );
}

function previewOf(d: Detail) {
  return d.kind === "preview" ? d.state : null;
}

/** The open item's panel, or the tab's own view. */
function DetailView() {
  return (
    <Switch fallback={<EmptyPane detail={detail().kind} />}>
      <Match when={detail().kind === "none"}>
        <TabView />
      </Match>
      <Match when={previewOf(detail())}>{(state) => <PreviewPanel state={state()} />}</Match>
    </Switch>
  );
}

export function MainArea() {
  return (
    <>
      <BackToProjectBar />
      <div class="main-panel">
        <DetailView />
      </div>
    </>
  );
}
