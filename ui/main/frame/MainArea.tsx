import { Match, Show, Switch } from "solid-js";
import { Dynamic } from "solid-js/web";
import { t } from "../../core/i18n";
import { showBackToProject, type Detail } from "../logic/navigation";
import { ComingSoon } from "./ComingSoon";
import { EmptyPane } from "./EmptyPane";
import { backToProject, detail, memoMode, rememberedProject, tab } from "./navigation";
import { PreviewPanel } from "./PreviewPanel";
import { detailView, paneEntry, paneIdOf } from "./registry";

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

/** The tab's own view while nothing is open, as its area registered it. */
function TabView() {
  const view = () => paneEntry(paneIdOf(tab(), memoMode()))?.main;
  return (
    <Show when={view()} fallback={<EmptyPane />}>
      {(component) => <Dynamic component={component()} />}
    </Show>
  );
}

function previewOf(d: Detail) {
  return d.kind === "preview" ? d.state : null;
}

/** The open item's panel, or the tab's own view. */
function DetailView() {
  return (
    <Switch fallback={<ComingSoon textKey="coming.detail" />}>
      <Match when={detail().kind === "none"}>
        <TabView />
      </Match>
      <Match when={previewOf(detail())}>{(state) => <PreviewPanel state={state()} />}</Match>
      <Match when={detailView(detail().kind)}>{(view) => <Dynamic component={view()} detail={detail()} />}</Match>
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
