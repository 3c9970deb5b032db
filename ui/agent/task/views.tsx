// One agent task open in the Agents tab: the proposal, its project and run
// settings, the actions of its status, the result and artifacts, the live
// terminal and the discussion.
import { For, Match, Show, Switch, createEffect, createSignal, on, onMount } from "solid-js";
import { openAgentTask, openThreadLink, clearDetail, type Detail } from "../../main/frame/facade";
import { t } from "../../core/i18n";
import { forPlatform } from "../../core/platform";
import { ChevronDownIcon, ColumnsIcon, FileIcon } from "../../core/icons";
import { isImeComposing } from "../../core/composerKeys";
import { MessageBody, handleRenderedLinkClick } from "../../core/render";
import { RunnerTerminal } from "../../core/terminal/RunnerTerminal";
import { ArtifactPreview, Description, Discussion, RunSettings, isSendChord } from "./parts";
import {
  actionsFor,
  artifactDisplayName,
  hasResult,
  showsCollapseToggle,
  showsDiscussion,
  showsProjectRow,
  showsRunSettings,
  taskSubject,
  type ActionName,
} from "./rules";
import { createTaskDetail, type TaskDetailState } from "./state";
import "./task.css";
import { Problem, TextArea, TextInput } from "../../core/kit/field";
import { Button } from "../../core/kit/button";

/** One agent task open in the Agents tab. */
export function TaskDetail(props: { detail: Detail }) {
  const open = () => (props.detail.kind === "agentTask" ? props.detail : null);
  return (
    <Show when={open()} keyed>
      {(d) => <TaskView taskId={d.id} focus={d.focus} onClose={clearDetail} />}
    </Show>
  );
}

function lookup(prefix: string, value: string): string {
  const key = `${prefix}${value}`;
  const text = t(key);
  return text === key ? value : text;
}

export function TaskView(props: { taskId: string; focus?: "result"; onClose: () => void }) {
  const s = createTaskDetail(props.taskId, props.onClose);
  onMount(() => void s.open());

  const onContentClick = (event: MouseEvent) =>
    handleRenderedLinkClick(event, {
      file: (path) => void s.openArtifact(path),
      agentTask: (id) => void openAgentTask(id),
      thread: (id) => void openThreadLink(id),
    });

  return (
    <Show when={s.task()} fallback={<div class="pm-detail"><p class="pm-not-found">{t("pm.task_not_found")}</p></div>}>
      {(task) => (
        <div class="pm-detail" onClick={onContentClick}>
          <header class="pm-header">
            <h2 class="header-title pm-title">{task().title}</h2>
            <Button
              class="pm-compare"
              variant="ghost"
              title={t("proposal_columns.open")}
              onClick={() => {
                location.hash = "proposal-columns";
              }}
            >
              <ColumnsIcon class="pm-icon" /> {t("proposal_columns.open")}
            </Button>
          </header>
          <div class="pm-body">
            <p class="pm-meta pm-meta-line">
              <span>{taskSubject(task()) || t("agent.subject_general")}</span>
              <span aria-hidden="true"> · </span>
              <span>{lookup("pm.kind.", task().type)}</span>
              <span aria-hidden="true"> · </span>
              <span class={`pm-status pm-status-${task().status}`}>{lookup("agent.status.", task().status)}</span>
            </p>
            <ProjectRow state={s} />
            <DescriptionBlock state={s} />
            <Show when={s.error()}>
              <Problem class="pm-error" role="alert">{s.error()}</Problem>
            </Show>
            <Show when={s.success()}>
              <p class="pm-success" role="status">{s.success()}</p>
            </Show>
            <Show when={showsRunSettings(task())}>
              <RunSettings state={s} />
            </Show>
            <Actions state={s} />
            <ReasonRow state={s} />
            <ResultBlock state={s} focus={props.focus} />
            <FollowUp state={s} />
            <ArtifactPreview state={s} />
            <Show when={s.liveJob()} keyed>
              {(job) => <RunnerTerminal jobId={job} interactive class="pm-task-terminal" />}
            </Show>
            <Show when={showsDiscussion(task().status) && !s.liveJob()}>
              <Discussion state={s} />
            </Show>
          </div>
        </div>
      )}
    </Show>
  );
}

function ProjectRow(props: { state: TaskDetailState }) {
  const s = props.state;
  return (
    <Show when={showsProjectRow(s.status(), !!s.linked())}>
      <div class="pm-row pm-project-row">
        <label class="pm-row-label" for="pm-project-select">
          {t("pm.project")}
        </label>
        <Show when={s.projects().length > 0} fallback={<span class="pm-note">{t("pm.project_empty_hint")}</span>}>
          <select
            id="pm-project-select"
            class="pm-select kit-input"
            disabled={s.savingLink()}
            value={s.linked()?.id ?? ""}
            onChange={(e) => {
              const value = e.currentTarget.value;
              // the select shows the saved link until the gateway confirms the change
              e.currentTarget.value = s.linked()?.id ?? "";
              void s.changeLink(value);
            }}
          >
            <option value="">{t("pm.project_none")}</option>
            <For each={s.projects()}>
              {(p) => <option value={p.id} selected={p.id === s.linked()?.id}>{p.label}</option>}
            </For>
          </select>
        </Show>
      </div>
    </Show>
  );
}

function DescriptionBlock(props: { state: TaskDetailState }) {
  const s = props.state;
  const text = () => s.task()?.description ?? "";
  const toggle = () => showsCollapseToggle(s.status(), s.collapsed());
  const hidden = () => toggle() && s.collapsed();
  return (
    <Show when={text().trim()}>
      <section class="pm-description">
        <Show when={toggle()}>
          <Button
            class="pm-collapse-toggle" variant="ghost" size="sm"
            aria-expanded={!s.collapsed()}
            onClick={() => s.setCollapsed(!s.collapsed())}
          >
            <ChevronDownIcon class={`pm-icon pm-chevron${s.collapsed() ? " collapsed" : ""}`} />
            {t("pm.proposal_detail")}
          </Button>
        </Show>
        <Show when={!hidden()}>
          <Description text={text()} />
        </Show>
      </section>
    </Show>
  );
}

function Actions(props: { state: TaskDetailState }) {
  const s = props.state;
  const list = () => {
    const task = s.task();
    return task ? actionsFor(task) : [];
  };
  const noJob = () => !s.task()?.runner_job;
  const checkedOut = () => !!s.task()?.source?.auto_run?.checked_out_at;
  const button = (name: ActionName) => {
    switch (name) {
      case "run":
        return (
          <Button variant="primary" title={t("pm.run_title")} disabled={s.busy() || !s.anyProvider()} onClick={() => void s.run()}>
            {t("pm.run")}
          </Button>
        );
      case "hold":
        return (
          <Button title={t("pm.hold_title")} disabled={s.busy()} onClick={() => void s.hold()}>
            {t("agent.hold")}
          </Button>
        );
      case "dismiss":
        return (
          <Button variant="danger" title={t("pm.dismiss_title")} disabled={s.busy()} onClick={s.openReason}>
            {t("agent.dismiss")}
          </Button>
        );
      case "questionHint":
        return <span class="pm-meta pm-question-hint">{t("pm.question_hint")}</span>;
      case "runningText":
        return <span class="pm-meta thread-responding">{t("pm.running")}</span>;
      case "finishTurn":
        return (
          <Button variant="primary" title={t("pm.finish_turn_title")} disabled={s.busy() || noJob()} onClick={() => void s.finishTurn()}>
            {t("pm.finish_turn")}
          </Button>
        );
      case "stop":
        return (
          <Button variant="danger" disabled={s.busy() || noJob()} onClick={() => void s.stop()}>
            {t("pm.stop")}
          </Button>
        );
      case "checkout":
        return (
          <Button
            variant={!checkedOut() || s.status() !== "review_required" ? "primary" : "outline"}
            title={t("pm.checkout_branch_title")}
            disabled={s.busy()}
            onClick={() => void s.checkout()}
          >
            {t("pm.checkout_branch")}
          </Button>
        );
      case "returnBranch":
        return (
          <Button title={t("pm.return_branch_title")} disabled={s.busy()} onClick={() => void s.returnBranch()}>
            {t("pm.return_branch")} {s.task()?.source?.auto_run?.previous_branch}
          </Button>
        );
      case "requestChanges":
        return (
          <Button
            title={t("pm.request_changes_title")}
            disabled={s.busy()}
            onClick={() => {
              s.setFollowUpOpen(true);
              queueMicrotask(() => {
                const field = document.querySelector<HTMLTextAreaElement>(".pm-followup textarea");
                field?.focus();
                field?.scrollIntoView?.({ block: "nearest" });
              });
            }}
          >
            {t("pm.request_changes")}
          </Button>
        );
      case "accept": {
        const primary = () => !s.task()?.source?.auto_run?.branch || checkedOut();
        return (
          <Button variant={primary() ? "primary" : "outline"} title={t("pm.accept_result_title")} disabled={s.busy()} onClick={() => void s.accept()}>
            {t("pm.accept")}
          </Button>
        );
      }
      case "reject":
        return (
          <Button variant="danger" title={t("pm.reject_result_title")} disabled={s.busy()} onClick={s.openReason}>
            {t("pm.reject_result")}
          </Button>
        );
      case "delete":
        return (
          <Button variant="danger" title={t("pm.delete_title")} disabled={s.busy()} onClick={() => void s.remove()}>
            {t("pm.delete")}
          </Button>
        );
    }
  };
  return (
    <Show when={list().length > 0}>
      <div class="pm-actions">
        <For each={list()}>{(name) => button(name)}</For>
      </div>
    </Show>
  );
}

function ReasonRow(props: { state: TaskDetailState }) {
  const s = props.state;
  let field: HTMLInputElement | undefined;
  createEffect(
    on(s.reasonOpen, (isOpen) => {
      if (!isOpen) return;
      queueMicrotask(() => {
        field?.focus();
        field?.scrollIntoView?.({ block: "nearest" });
      });
    }),
  );
  return (
    <Show when={s.reasonOpen()}>
      <div class="pm-reason-row">
        <TextInput
          ref={field}
          class="pm-input"
          type="text"
          aria-label={t("pm.dismiss_reason_placeholder")}
          placeholder={t("pm.dismiss_reason_placeholder")}
          value={s.reason()}
          onInput={(e) => s.setReason(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !isImeComposing(e)) {
              e.preventDefault();
              void s.sendReason(true);
            }
          }}
        />
        <Button variant="danger" disabled={s.busy()} onClick={() => void s.sendReason(true)}>
          {t("pm.dismiss_reason_send")}
        </Button>
        <Button variant="ghost" disabled={s.busy()} onClick={() => void s.sendReason(false)}>
          {t("pm.dismiss_reason_skip")}
        </Button>
      </div>
    </Show>
  );
}

function ResultBlock(props: { state: TaskDetailState; focus?: "result" }) {
  const s = props.state;
  const [scrolled, setScrolled] = createSignal(false);
  let block: HTMLElement | undefined;
  const shown = () => {
    const task = s.task();
    return !!task && hasResult(task);
  };
  createEffect(() => {
    if (!shown() || props.focus !== "result" || scrolled()) return;
    setScrolled(true);
    requestAnimationFrame(() => block?.scrollIntoView?.({ behavior: "smooth", block: "start" }));
  });
  const worktree = () => s.task()?.source?.auto_run?.worktree_path;
  return (
    <Show when={shown()}>
      <section class="pm-result kit-card kit-card-accent" ref={block}>
        <Show when={(s.task()?.review_result?.summary ?? "").trim()}>
          <div class="pm-row pm-result-row">
            <span class="pm-row-label">{t("pm.result")}</span>
            <div class="pm-result-summary">
              <MessageBody text={s.task()?.review_result?.summary ?? ""} />
            </div>
          </div>
        </Show>
        <Show when={(s.task()?.review_result?.artifacts ?? []).length > 0}>
          <div class="pm-row pm-artifacts-row">
            <span class="pm-row-label">{t("pm.artifacts")}</span>
            <div class="pm-artifacts">
              <For each={s.task()?.review_result?.artifacts ?? []}>
                {(path) => {
                  const name = () => artifactDisplayName(path, worktree(), t("pm.worktree"));
                  return (
                    <Button
                      class="pm-artifact" size="sm"
                      title={t("pm.open_artifact_label")}
                      aria-label={`${t("pm.open_artifact_label")}: ${name()}`}
                      onClick={() => void s.openArtifact(path)}
                    >
                      <FileIcon class="pm-icon" />
                      <span class="pm-artifact-name">{name()}</span>
                      <span class="pm-artifact-open">{t("pm.open_artifact")}</span>
                    </Button>
                  );
                }}
              </For>
            </div>
          </div>
        </Show>
      </section>
    </Show>
  );
}

function FollowUp(props: { state: TaskDetailState }) {
  const s = props.state;
  return (
    <Show when={s.followUpOpen() && s.status() === "review_required"}>
      <div class="pm-followup">
        <TextArea
          class="pm-textarea"
          rows={3}
          aria-label={forPlatform(t("pm.followup_placeholder"))}
          placeholder={forPlatform(t("pm.followup_placeholder"))}
          value={s.revision()}
          onInput={(e) => s.setRevision(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (isSendChord(e)) {
              e.preventDefault();
              void s.sendRevision();
            }
          }}
        />
        <div class="pm-followup-foot">
          <Switch>
            <Match when={s.revisionSending()}>
              <span class="pm-meta">{t("progress.thinking")}</span>
            </Match>
          </Switch>
          <Button
            variant="primary"
            disabled={s.revisionSending() || !s.revision().trim()}
            onClick={() => void s.sendRevision()}
          >
            {t("pm.revise_send")}
          </Button>
        </div>
      </div>
    </Show>
  );
}
