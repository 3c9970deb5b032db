// The Projects tab: the project list in the sidebar (reordered by dragging or
// from the keyboard), the empty pane, and one project's view with its summary
// and four tabs.
import { For, Match, Show, Switch, createEffect, createSignal, on } from "solid-js";
import {
  closeDrawer,
  detail,
  listsUnknown,
  openAgentTask,
  openMemo,
  openProject,
  openSettingsSection,
  openThreadLink,
  refreshTabData,
  rememberProject,
  setTabDirect,
  switchMemoMode,
  switchTab,
  type Detail,
} from "../../main/frame/facade";
import { openLocalPath } from "../../core/gateway";
import { formatRelativeTime, t } from "../../core/i18n";
import { ArrowDownIcon, ArrowUpIcon, BookIcon, FolderIcon, RefreshIcon, SettingsIcon } from "../../core/icons";
import { agentStore } from "../../core/stores/agentStore";
import type { ProjectDetail as Project, RunnerJob } from "../../core/api/types";
import { PROJECT_TABS, canOpenRef, hasSummary, keyboardMove, normaliseTab, providerLabel, runLabel, runTime } from "./rules";
import { moveProject, projects, projectsLoaded } from "./state";
import "./projects.css";
import { Button } from "../../core/kit/button";
import { Empty } from "../../core/kit/empty";
import { Tabs } from "../../core/kit/tabs";
import { Chip, type ChipTone } from "../../core/kit/chip";

function lookup(key: string, fallback: string): string {
  const text = t(key);
  return text === key ? fallback : text;
}

/** Opens a reference listed by a project; the project is remembered for the way back. */
async function openRef(projectId: string, refType: string, refId: string): Promise<void> {
  if (!refId) return;
  rememberProject(projectId);
  switch (refType) {
    case "agentTask":
      await openAgentTask(refId);
      return;
    case "conversation":
      await openThreadLink(refId);
      return;
    case "memo":
      setTabDirect("memo");
      await switchMemoMode("memo");
      closeDrawer();
      await refreshTabData();
      openMemo(refId);
      return;
  }
}

// ---- sidebar ----

/** The project list under the tab bar. */
export function ProjectsSidebar() {
  const [dragging, setDragging] = createSignal<number | null>(null);
  const [over, setOver] = createSignal<number | null>(null);
  const [announce, setAnnounce] = createSignal("");
  const shown = () => {
    const d = detail();
    return d.kind === "project" ? d.id : "";
  };
  let list: HTMLUListElement | undefined;

  /** Moves a row; `focus` names the control of the moved row that gets the focus back. */
  async function move(from: number, to: number, focus: string | null) {
    const id = projects()[from]?.connection_id;
    if (!(await moveProject(from, to)) || !id) return;
    const at = projects().findIndex((p) => p.connection_id === id);
    if (at >= 0) setAnnounce(`${t("project.moved")} ${at + 1} / ${projects().length}`);
    // the row's element moved in the document, which takes the focus away from it
    if (!focus) return;
    queueMicrotask(() => {
      const row = list?.querySelector(`[data-id="${CSS.escape(id)}"]`);
      const target = row?.querySelector<HTMLButtonElement>(`${focus}:not(:disabled)`) ?? row?.querySelector<HTMLElement>(".project-entry-btn");
      target?.focus();
    });
  }

  const endDrag = () => {
    setDragging(null);
    setOver(null);
  };

  return (
    <div class="project-sidebar">
      <div class="project-sidebar-head">
        <span class="project-sidebar-title">{t("tabs.projects")}</span>
        <Button
          class="project-manage-btn" size="sm"
          title={t("project.manage")}
          onClick={async () => {
            closeDrawer();
            await switchTab("settings");
            openSettingsSection("projects");
          }}
        >
          <SettingsIcon class="project-icon" /> {t("project.manage")}
        </Button>
      </div>
      <Show
        when={projects().length > 0}
        fallback={
          <Show when={projectsLoaded()}>
            <Empty class="project-empty" hint={t("project.empty_hint")}>
              {t(listsUnknown() ? "offline.lists_unknown" : "project.empty")}
            </Empty>
          </Show>
        }
      >
        <p class="visually-hidden" id="project-reorder-hint">
          {t("project.reorder_hint")}
        </p>
        <ul ref={list} class="project-list kit-list" onDragLeave={(e) => !e.currentTarget.contains(e.relatedTarget as Node) && setOver(null)}>
          <For each={projects()}>
            {(project, index) => (
              <li
                class="project-entry kit-item"
                classList={{
                  active: shown() === project.connection_id,
                  dragging: dragging() === index(),
                  "drag-over": over() === index() && dragging() !== index(),
                }}
                draggable={true}
                data-id={project.connection_id}
                onDragStart={(e) => {
                  setDragging(index());
                  e.dataTransfer?.setData("text/plain", project.connection_id);
                  if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
                }}
                onDragOver={(e) => {
                  if (dragging() === null) return;
                  e.preventDefault();
                  if (e.dataTransfer) e.dataTransfer.dropEffect = "move";
                  setOver(index());
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  const from = dragging();
                  endDrag();
                  if (from !== null) void move(from, index(), null);
                }}
                onDragEnd={endDrag}
              >
                <button
                  type="button"
                  class="project-entry-btn kit-plain"
                  aria-current={shown() === project.connection_id ? "page" : undefined}
                  aria-describedby="project-reorder-hint"
                  onClick={() => {
                    openProject(project.connection_id);
                    closeDrawer();
                  }}
                  onKeyDown={(e) => {
                    const to = keyboardMove(e.key, e.altKey, index(), projects().length);
                    if (to === null) return;
                    e.preventDefault();
                    void move(index(), to, ".project-entry-btn");
                  }}
                >
                  <span class="project-entry-label">{project.label}</span>
                  <Show when={project.summary_stale}>
                    <span class="project-stale-dot" title={t("project.summary_stale")} aria-label={t("project.summary_stale")} />
                  </Show>
                </button>
                <span class="project-move">
                  <button
                    type="button"
                    class="project-move-btn project-move-up"
                    title={t("project.move_up")}
                    aria-label={`${t("project.move_up")}: ${project.label}`}
                    disabled={index() === 0}
                    onClick={() => void move(index(), index() - 1, ".project-move-up")}
                  >
                    <ArrowUpIcon class="project-icon" />
                  </button>
                  <button
                    type="button"
                    class="project-move-btn project-move-down"
                    title={t("project.move_down")}
                    aria-label={`${t("project.move_down")}: ${project.label}`}
                    disabled={index() === projects().length - 1}
                    onClick={() => void move(index(), index() + 1, ".project-move-down")}
                  >
                    <ArrowDownIcon class="project-icon" />
                  </button>
                </span>
              </li>
            )}
          </For>
        </ul>
        <p class="visually-hidden" role="status" aria-live="polite">
          {announce()}
        </p>
      </Show>
    </div>
  );
}

/** The main pane while no project is open. */
export function ProjectsPane() {
  return (
    <div class="project-view">
      <Empty class="project-empty project-empty-main" hint={t("project.empty_hint")}>
        {t("project.empty")}
      </Empty>
    </div>
  );
}

// ---- project view ----

/** One project open in the Projects tab. */
export function ProjectDetail(props: { detail: Detail }) {
  const id = () => (props.detail.kind === "project" ? props.detail.id : "");
  return (
    <Show when={id()} keyed>
      {(connectionId) => (
        <ProjectView
          connectionId={connectionId}
          onOpenRef={(type, ref) => void openRef(connectionId, type, ref)}
          onOpenPath={(path) => void openLocalPath(path).catch(() => {})}
        />
      )}
    </Show>
  );
}

export function ProjectView(props: {
  connectionId: string;
  onOpenRef: (refType: string, refId: string) => void;
  onOpenPath: (path: string) => void;
}) {
  const [loading, setLoading] = createSignal(false);
  const project = () => agentStore.projectDetail(props.connectionId);
  const tab = () => normaliseTab(agentStore.projectActiveTab(props.connectionId));
  const running = () => agentStore.projectSummaryRunning(props.connectionId);

  createEffect(
    on(
      () => props.connectionId,
      (id) => {
        setLoading(true);
        void agentStore.refreshProjectDetail(id).finally(() => {
          if (props.connectionId === id) setLoading(false);
        });
      },
    ),
  );

  return (
    <div class="project-view">
      <Show
        when={project()}
        fallback={
          <header class="project-header">
            <h2 class="header-title">{loading() ? "…" : t("project.empty")}</h2>
          </header>
        }
      >
        {(p) => (
          <>
            <header class="project-header">
              <FolderIcon class="project-icon project-heading-icon" />
              <div class="project-heading">
                <h2 class="header-title">{p().label}</h2>
                <div class="project-header-meta">
                  <Show when={p().path}>
                    <button type="button" class="project-path kit-plain kit-ellipsis" title={t("project.open_folder")} onClick={() => props.onOpenPath(p().path)}>
                      {p().path}
                    </button>
                  </Show>
                  <Show when={formatRelativeTime(p().updated_at)}>
                    {(when) => (
                      <span class="project-updated">
                        {t("project.updated")}: {when()}
                      </span>
                    )}
                  </Show>
                </div>
              </div>
              <Button
                class="project-regenerate"
                disabled={running()}
                onClick={() => void agentStore.regenerateProject(props.connectionId)}
              >
                <RefreshIcon class={running() ? "project-icon spinning" : "project-icon"} />
                {running() ? t("project.regenerating") : t("project.regenerate")}
              </Button>
            </header>
            <div class="project-body">
              <SummaryBand project={p()} />
              <Tabs
                label={t("project.tabs_label")}
                class="project-tabs"
                panelClass="project-tabpanel"
                value={tab()}
                onChange={(name) => agentStore.setProjectActiveTab(props.connectionId, name)}
                tabs={PROJECT_TABS.map((name) => ({ value: name, label: t(`project.tab.${name}`), class: "project-tab" }))}
              >
                <Switch>
                  <Match when={tab() === "overview"}>
                    <Overview project={p()} onOpenRef={props.onOpenRef} />
                  </Match>
                  <Match when={tab() === "work"}>
                    <Work project={p()} onOpenRef={props.onOpenRef} />
                  </Match>
                  <Match when={tab() === "sources"}>
                    <Sources project={p()} onOpenRef={props.onOpenRef} />
                  </Match>
                  <Match when={tab() === "memory"}>
                    <Memory project={p()} />
                  </Match>
                </Switch>
              </Tabs>
            </div>
          </>
        )}
      </Show>
    </div>
  );
}

function SummaryBand(props: { project: Project }) {
  const summary = () => props.project.summary;
  const conversation = () => summary()?.recent_conversations?.[0];
  const flow = () => summary()?.recent_flow?.[0];
  return (
    <Show when={hasSummary(props.project)}>
      <section class="project-summary-band">
        <Show when={props.project.summary_stale}>
          <p class="project-stale">{t("project.summary_stale")}</p>
        </Show>
        <Show when={conversation()}>
          <div class="project-band-item">
            <span class="project-band-label">{t("project.section.recent_conversations")}</span>
            <span class="project-band-value">{conversation()}</span>
          </div>
        </Show>
        <Show when={flow()}>
          <div class="project-band-item">
            <span class="project-band-label">{t("project.section.recent_flow")}</span>
            <span class="project-band-value">{flow()}</span>
          </div>
        </Show>
      </section>
    </Show>
  );
}

type RefOpener = (refType: string, refId: string) => void;

function Overview(props: { project: Project; onOpenRef: RefOpener }) {
  const summary = () => props.project.summary;
  return (
    <>
      <Show
        when={hasSummary(props.project)}
        fallback={
          <>
            <Show when={(props.project.capsule ?? "").trim()}>
              <p class="project-capsule">{props.project.capsule}</p>
            </Show>
            <p class="project-hint">{t("project.no_summary")}</p>
          </>
        }
      >
        <Show when={(summary()?.overview ?? "").trim()}>
          <p class="project-overview">{summary()?.overview}</p>
        </Show>
        <TextList title={t("project.section.recent_conversations")} items={summary()?.recent_conversations ?? []} />
        <TextList title={t("project.section.recent_flow")} items={summary()?.recent_flow ?? []} />
      </Show>
      <Show when={(props.project.timeline ?? []).length > 0}>
        <section class="project-section">
          <h3 class="kit-section-title project-section-title">{t("project.section.timeline")}</h3>
          <ul class="project-timeline">
            <For each={props.project.timeline}>
              {(event) => {
                const open = canOpenRef(event.ref_type);
                const body = (
                  <>
                    <Chip tone={kindTone(event.kind)}>{t(`project.kind.${event.kind}`)}</Chip>
                    <span class="project-item-title">{event.title}</span>
                    <Show when={event.detail}>
                      <span class="project-item-detail">{event.detail}</span>
                    </Show>
                    <Show when={formatRelativeTime(event.at)}>{(when) => <span class="project-item-time">{when()}</span>}</Show>
                  </>
                );
                return (
                  <li class="project-timeline-item" classList={{ clickable: open }}>
                    {open ? (
                      <button type="button" class="project-item-btn kit-plain" onClick={() => props.onOpenRef(event.ref_type, event.ref_id)}>
                        {body}
                      </button>
                    ) : (
                      <div class="project-item-btn kit-plain">{body}</div>
                    )}
                  </li>
                );
              }}
            </For>
          </ul>
        </section>
      </Show>
    </>
  );
}

function TextList(props: { title: string; items: readonly string[] }) {
  return (
    <Show when={props.items.length > 0}>
      <section class="project-section">
        <h3 class="kit-section-title project-section-title">{props.title}</h3>
        <ul class="project-text-list">
          <For each={props.items}>{(item) => <li>{item}</li>}</For>
        </ul>
      </section>
    </Show>
  );
}

function Work(props: { project: Project; onOpenRef: RefOpener }) {
  const todos = () => props.project.todos ?? [];
  const jobs = () => props.project.jobs ?? [];
  const commits = () => props.project.commits ?? [];
  return (
    <Show
      when={todos().length + jobs().length + commits().length > 0}
      fallback={<p class="project-hint">{t("project.work.none")}</p>}
    >
      <Show when={todos().length > 0}>
        <section class="project-section">
          <h3 class="kit-section-title project-section-title">{t("project.work.todos")}</h3>
          <ul class="project-text-list">
            <For each={todos()}>{(todo) => <li classList={{ done: todo.status === "done" }}>{todo.text}</li>}</For>
          </ul>
        </section>
      </Show>
      <Show when={jobs().length > 0}>
        <section class="project-section">
          <h3 class="kit-section-title project-section-title">
            {t("project.work.history")} ({jobs().length})
          </h3>
          <ul class="project-runs">
            <For each={jobs()}>{(job) => <RunItem job={job} project={props.project} onOpenRef={props.onOpenRef} />}</For>
          </ul>
        </section>
      </Show>
      <Show when={commits().length > 0}>
        <section class="project-section">
          <h3 class="kit-section-title project-section-title">{t("project.work.commits")}</h3>
          <ul class="project-commits">
            <For each={commits()}>
              {(commit) => (
                <li class="project-commit">
                  <code class="project-commit-hash" title={commit.hash}>{commit.hash.slice(0, 7)}</code>
                  <span class="project-item-title">{commit.subject}</span>
                  <Show when={formatRelativeTime(commit.date)}>{(when) => <span class="project-item-time">{when()}</span>}</Show>
                </li>
              )}
            </For>
          </ul>
        </section>
      </Show>
    </Show>
  );
}

/** A run's status chip: done in the accent, under way as a warning, failed as an error. */
function runTone(status: string): ChipTone {
  if (status === "succeeded") return "accent";
  if (status === "running" || status === "pending") return "warn";
  return status === "failed" ? "error" : "neutral";
}

/** An event's kind chip: the agent's tasks in the accent, runner jobs as a warning. */
function kindTone(kind: string): ChipTone {
  return kind === "agent_task" ? "accent" : kind === "runner_job" ? "warn" : "neutral";
}

function RunItem(props: { job: RunnerJob; project: Project; onOpenRef: RefOpener }) {
  const label = () => runLabel(props.job, props.project.tasks ?? []);
  const when = () => formatRelativeTime(runTime(props.job));
  return (
    <li class="project-run clickable">
      <button type="button" class="project-item-btn kit-plain" onClick={() => props.onOpenRef("agentTask", props.job.task_id)}>
        <Chip tone={runTone(props.job.status)} class={`project-run-status-${props.job.status}`}>
          {lookup(`project.run.status.${props.job.status}`, props.job.status)}
        </Chip>
        <span class="project-item-title">{label().title || t("project.run.untitled")}</span>
        <span class="project-item-meta">
          {[
            providerLabel(props.job.provider),
            props.job.model || "",
            props.job.exit_code !== null && props.job.exit_code !== undefined ? `exit ${props.job.exit_code}` : "",
            when(),
          ]
            .filter((part) => part !== "")
            .join(" · ")}
        </span>
        <Show when={label().detail}>
          <span class="project-item-detail">{label().detail}</span>
        </Show>
      </button>
    </li>
  );
}

function Sources(props: { project: Project; onOpenRef: RefOpener }) {
  const of = (kind: string) => (props.project.sources ?? []).filter((s) => s.kind === kind);
  const group = (kind: string, titleKey: string) => (
    <Show when={of(kind).length > 0}>
      <section class="project-section">
        <h3 class="kit-section-title project-section-title">{t(titleKey)}</h3>
        <ul class="project-sources">
          <For each={of(kind)}>
            {(source) => (
              <li class="clickable">
                <button type="button" class="project-item-btn kit-plain" onClick={() => props.onOpenRef(kind, source.id)}>
                  <span class="project-item-title">{source.title}</span>
                </button>
              </li>
            )}
          </For>
        </ul>
      </section>
    </Show>
  );
  return (
    <Show
      when={of("conversation").length + of("memo").length > 0}
      fallback={<p class="project-hint">{t("project.sources.none")}</p>}
    >
      {group("conversation", "project.sources.conversations")}
      {group("memo", "project.sources.memos")}
    </Show>
  );
}

function Memory(props: { project: Project }) {
  const items = () => props.project.memory?.items ?? [];
  const topics = () => props.project.memory?.topics ?? [];
  return (
    <>
      <section class="project-section project-memory">
        <div class="project-memory-head">
          <BookIcon class="project-icon" />
          <h3 class="kit-section-title project-section-title">{t("project.memory.title")}</h3>
          <Chip tone="accent">{t("project.memory.auto")}</Chip>
        </div>
        <p class="project-hint">{t("project.memory.note")}</p>
        <Show when={items().length > 0} fallback={<p class="project-hint">{t("project.memory.empty")}</p>}>
          <ul class="project-memory-items">
            <For each={items()}>
              {(item) => (
                <li class="project-memory-item">
                  <p class="project-memory-content">{item.content}</p>
                  <span class="project-item-meta">
                    {lookup(`project.memory.source.${item.source_type}`, item.source_type)}
                    {formatRelativeTime(item.updated_at) ? ` · ${formatRelativeTime(item.updated_at)}` : ""}
                  </span>
                </li>
              )}
            </For>
          </ul>
        </Show>
      </section>
      <section class="project-section">
        <h3 class="kit-section-title project-section-title">{t("project.topics.title")}</h3>
        <Show when={topics().length > 0} fallback={<p class="project-hint">{t("project.topics.empty")}</p>}>
          <ul class="project-topics">
            <For each={topics()}>
              {(topic) => (
                <li>
                  <strong>{topic.name}</strong>
                  <span class="project-item-detail">{topic.summary}</span>
                </li>
              )}
            </For>
          </ul>
        </Show>
      </section>
    </>
  );
}
