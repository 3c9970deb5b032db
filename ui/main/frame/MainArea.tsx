import { createEffect, createMemo, ErrorBoundary, Match, on, Show, Switch } from "solid-js";
import { Dynamic } from "solid-js/web";
import { t } from "../../core/i18n";
import { showBackToProject, type Detail } from "../logic/navigation";
import { ComingSoon } from "./ComingSoon";
import { EmptyPane } from "./EmptyPane";
import { backToProject, detail, memoMode, rememberedProject, tab } from "./navigation";
import { PreviewPanel } from "./PreviewPanel";
import { detailView, paneEntry, paneIdOf } from "./registry";
import { Button } from "../../core/kit/button";

function BackToProjectBar() {
  return (
    <Show when={showBackToProject(rememberedProject(), detail(), tab())}>
      <div class="back-to-project">
        <Button class="back-to-project-btn" size="sm" onClick={backToProject}>
          <span aria-hidden="true">←</span> {t("project.back_to_project")}
        </Button>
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

/**
 * A view whose code could not be fetched (the computer out of reach before
 * the view was ever opened) says so instead of leaving the area blank. The
 * failed load stays failed for this page, so trying again loads the page anew.
 */
function ViewNotLoaded(props: { place: () => string; reset: () => void }) {
  // Moving to another tab or another kind of item shows that one again.
  createEffect(on(props.place, () => props.reset(), { defer: true }));
  return (
    <div class="view-not-loaded" role="alert">
      <p>{t("offline.view_failed")}</p>
      <button type="button" class="view-not-loaded-retry" onClick={() => location.reload()}>
        {t("offline.view_retry")}
      </button>
    </div>
  );
}

export function MainArea() {
  const place = createMemo(() => `${tab()}/${memoMode()}/${detail().kind}`);
  return (
    <>
      <BackToProjectBar />
      <div class="main-panel">
        <ErrorBoundary fallback={(_error, reset) => <ViewNotLoaded place={place} reset={reset} />}>
          <DetailView />
        </ErrorBoundary>
      </div>
    </>
  );
}
