// The task board in the Agents tab's sidebar: the request button, then the
// tasks grouped by what they need from the user.
import { Index, Show, createMemo } from "solid-js";
import { deleteAgentTask, type AgentTask } from "../../core/api";
import { ChevronRightIcon, TrashIcon } from "../../core/icons";
import { t } from "../../core/i18n";
import { agentStore } from "../../core/stores/agentStore";
import { clearDetail, closeDrawer, detail, listsUnknown, openAgentTask } from "../../main/frame/facade";
import { groupTasks, kindLabel, statusLabel, subjectOf, type TaskGroup } from "./rules";
import { boardState } from "./state";
import { Button } from "../../core/kit/button";
import { Chip } from "../../core/kit/chip";
import { Empty } from "../../core/kit/empty";

const openTaskId = () => {
  const open = detail();
  return open.kind === "agentTask" ? open.id : null;
};

/** Deletes without asking (the detail asks); a failure leaves the task listed until the next refresh says otherwise. */
async function removeTask(id: string): Promise<void> {
  try {
    await deleteAgentTask(id);
    if (openTaskId() === id) clearDetail();
  } catch {
    // ignored: the list below shows what the gateway holds
  }
  await agentStore.refreshTasks();
}

function TaskRow(props: { task: AgentTask }) {
  const unseen = () => agentStore.isUnseen(props.task);
  const active = () => openTaskId() === props.task.id;
  return (
    <li class="agent-task thread-item kit-item" classList={{ active: active(), unread: unseen() }} data-task-id={props.task.id} data-status={props.task.status}>
      <button type="button" class="agent-task-open kit-plain" aria-current={active() ? "true" : undefined} onClick={() => void openAgentTask(props.task.id)}>
        <span class="agent-task-title-line">
          <Show when={unseen()}>
            <span class="agent-task-dot" aria-hidden="true" />
          </Show>
          <span class="agent-task-title kit-ellipsis">{props.task.title}</span>
        </span>
        <span class="agent-task-meta">
          <span class="agent-task-subject">{subjectOf(props.task, t("agent.subject_general"))}</span>
          <Show when={props.task.type === "question"}>
            <Chip tone="warn" class="agent-task-badge">{kindLabel(t, "question")}</Chip>
          </Show>
          <span class="agent-task-status" data-status={props.task.status}>
            {statusLabel(t, props.task.status)}
          </span>
        </span>
      </button>
      <button
        type="button"
        class="agent-task-delete thread-delete"
        title={t("thread.delete")}
        aria-label={t("thread.delete")}
        onClick={() => void removeTask(props.task.id)}
      >
        <TrashIcon />
      </button>
    </li>
  );
}

function Group(props: { group: TaskGroup }) {
  const s = boardState();
  const collapsible = () => props.group.key === "done";
  const open = () => !collapsible() || s.doneOpen();
  const label = () => t(`agent.group.${props.group.key}`);
  return (
    <section class="agent-group" data-group={props.group.key}>
      <Show
        when={collapsible()}
        fallback={
          <h2 class="agent-group-title">
            {label()} <span class="agent-group-count kit-count">{props.group.tasks.length}</span>
          </h2>
        }
      >
        <h2 class="agent-group-title">
          <button type="button" class="agent-group-toggle" aria-expanded={s.doneOpen()} onClick={() => s.toggleDone()}>
            <ChevronRightIcon class={`agent-group-chevron${s.doneOpen() ? " open" : ""}`} />
            {label()} <span class="agent-group-count kit-count">{props.group.tasks.length}</span>
          </button>
        </h2>
      </Show>
      <Show when={open()}>
        <ul class="agent-task-list">
          <Index each={props.group.tasks}>{(task) => <TaskRow task={task()} />}</Index>
        </ul>
      </Show>
    </section>
  );
}

/** The Agents tab's sidebar list. */
export function Board() {
  const groups = createMemo(() => groupTasks(agentStore.tasks()));
  return (
    <div class="agent-board">
      <div class="agent-board-head">
        <Button
          class="agent-generate-btn" variant="soft"
          classList={{ busy: agentStore.morningBusy() }}
          onClick={() => {
            clearDetail();
            closeDrawer();
            // The request form shows (or already showed): its field takes the focus, so the press visibly does something.
            requestAnimationFrame(() => document.querySelector<HTMLTextAreaElement>(".agent-instruction-input")?.focus());
          }}
        >
          {agentStore.morningBusy() ? t("agent.generating") : t("agent.generate")}
        </Button>
      </div>
      <Show when={groups().length > 0} fallback={<Empty class="agent-empty">{t(listsUnknown() ? "offline.lists_unknown" : "agent.empty")}</Empty>}>
        <Index each={groups()}>{(group) => <Group group={group()} />}</Index>
      </Show>
    </div>
  );
}
