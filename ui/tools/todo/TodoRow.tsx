// One to-do: the check button, the text (edited in place), the meta chips
// (due date, repeat, project, agent task), the note, the attachments and the
// row menu. Typed edits stay open with the reason when the gateway refuses them.
import { For, Show, createSignal, onMount } from "solid-js";
import type { Todo } from "../../core/api/types";
import { isImeComposing } from "../../core/composerKeys";
import { describeRecurrence, dueOffRule } from "../../core/dates";
import { openLocalPath } from "../../core/gateway";
import { currentLanguage, t } from "../../core/i18n";
import { AgentIcon, FolderIcon } from "../../core/icons";
import { agentStore } from "../../core/stores/agentStore";
import { confirmDialog, openAgentTask } from "../../main/frame/facade";
import { RepeatIcon } from "./icons";
import { RowMenu } from "./RowMenu";
import { bucketOf, dueLabel, dueTime, hasResult, isOpen, linkedTask, projectLabel } from "./rules";
import { todoState as s } from "./state";
import { Chip } from "../../core/kit/chip";
import { TextArea, TextInput } from "../../core/kit/field";

function TitleEditor(props: { todo: Todo }) {
  const [value, setValue] = createSignal(props.todo.text);
  const [error, setError] = createSignal("");
  let saving = false;
  let input!: HTMLInputElement;
  onMount(() => input.focus());

  async function save(): Promise<void> {
    if (saving) return;
    const text = value().trim();
    if (text === "") {
      s.setEditingText(null);
      return;
    }
    saving = true;
    const outcome = await s.editText(props.todo.id, text);
    saving = false;
    if (outcome.ok) s.setEditingText(null);
    else setError(outcome.error);
  }

  return (
    <>
      <TextInput
        ref={input}
        class="todo-row-title-input"
        type="text"
        value={value()}
        spellcheck={false}
        aria-label={t("todo.edit")}
        onInput={(e) => setValue(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (isImeComposing(e)) return;
          if (e.key === "Enter") {
            e.preventDefault();
            void save();
          } else if (e.key === "Escape") {
            e.preventDefault();
            s.setEditingText(null);
          }
        }}
        onBlur={() => void save()}
      />
      <Show when={error()}>
        <p class="todo-error" role="alert">
          {t("todo.not_saved")} {error()}
        </p>
      </Show>
    </>
  );
}

function NoteEditor(props: { todo: Todo }) {
  const [value, setValue] = createSignal(props.todo.note ?? "");
  const [error, setError] = createSignal("");
  let saving = false;
  let area!: HTMLTextAreaElement;
  onMount(() => requestAnimationFrame(() => area.focus()));

  async function save(): Promise<void> {
    if (saving) return;
    if (value().trim() === (props.todo.note ?? "").trim()) {
      s.setEditingNote(null);
      return;
    }
    saving = true;
    const outcome = await s.editNote(props.todo.id, value());
    saving = false;
    if (outcome.ok) s.setEditingNote(null);
    else setError(outcome.error);
  }

  return (
    <>
      <TextArea
        ref={area}
        class="todo-row-note-input"
        rows={2}
        value={value()}
        placeholder={t("todo.note_placeholder")}
        aria-label={t("todo.note_placeholder")}
        spellcheck={false}
        onInput={(e) => setValue(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (isImeComposing(e)) return;
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            s.setEditingNote(null);
          } else if (e.key === "Enter" && (e.metaKey || e.ctrlKey)) {
            e.preventDefault();
            void save();
          }
        }}
        onBlur={() => void save()}
      />
      <Show when={error()}>
        <p class="todo-error" role="alert">
          {t("todo.not_saved")} {error()}
        </p>
      </Show>
    </>
  );
}

/** A press on a date chip opens the picker under it, or closes the one it opened. */
function togglePicker(todo: Todo, chip: HTMLElement): void {
  s.setPicker(s.picker()?.opener === chip ? null : { id: todo.id, opener: chip });
}

export function TodoRow(props: { todo: Todo }) {
  const open = () => isOpen(props.todo);
  const due = () => dueTime(props.todo);
  const overdue = () => bucketOf(props.todo, new Date(s.now())) === "overdue";
  const task = () => linkedTask(props.todo, agentStore.tasks());
  const project = () => projectLabel(props.todo, s.projects());
  const hasMeta = () => due() !== null || !!props.todo.recur || project() !== "" || task() !== null;
  const rule = () => props.todo.recur ?? "";

  const taskChip = () => {
    const linked = task();
    if (!linked) return null;
    const result = hasResult(linked);
    return (
      <button
        type="button"
        class="todo-row-agent todo-row-chip kit-plain"
        classList={{ "has-result": result }}
        title={t(result ? "todo.open_agent_result" : "todo.open_agent_task")}
        onClick={() => void openAgentTask(linked.id, result ? "result" : undefined)}
      >
        <Chip tone={result ? "accent" : "outline"} class="todo-chip-face kit-chip-button">
          <AgentIcon />
          <span>{t(result ? "todo.agent_result_link" : "todo.agent_task_link")}</span>
        </Chip>
      </button>
    );
  };

  return (
    <li class="todo-row" classList={{ done: !open() }} data-todo-id={props.todo.id}>
      <button
        type="button"
        class="todo-check"
        classList={{ checked: !open() }}
        title={t(open() ? "todo.complete" : "todo.reopen")}
        aria-label={`${t(open() ? "todo.complete" : "todo.reopen")}: ${props.todo.text}`}
        onClick={() => void s.toggleDone(props.todo)}
      >
        {open() ? "" : "✓"}
      </button>
      <div class="todo-row-body">
        <Show
          when={s.editingText() === props.todo.id && open()}
          fallback={
            <Show when={open()} fallback={<span class="todo-row-title">{props.todo.text}</span>}>
              <button
                type="button"
                class="todo-row-title editable"
                title={t("todo.edit")}
                onClick={() => s.setEditingText(props.todo.id)}
              >
                {props.todo.text}
              </button>
            </Show>
          }
        >
          <TitleEditor todo={props.todo} />
        </Show>
        <Show when={hasMeta()}>
          <div class="todo-row-meta">
            <Show
              when={open()}
              fallback={
                <>
                  <Show when={due() !== null}>
                    <span class="todo-row-due">{dueLabel(due()!, currentLanguage)}</span>
                  </Show>
                  <Show when={rule()}>
                    <span class="todo-row-recur">
                      <RepeatIcon /> {describeRecurrence(rule(), currentLanguage)}
                    </span>
                  </Show>
                  <Show when={project()}>
                    <span class="todo-row-project">
                      <FolderIcon /> {project()}
                    </span>
                  </Show>
                </>
              }
            >
              <Show when={due() !== null}>
                <button
                  type="button"
                  class="todo-row-due todo-row-chip kit-plain"
                  classList={{ overdue: overdue() }}
                  title={t("todo.edit_schedule")}
                  onClick={(e) => togglePicker(props.todo, e.currentTarget)}
                >
                  <Chip tone={overdue() ? "error" : "outline"} class="todo-chip-face kit-chip-button">
                    {dueLabel(due()!, currentLanguage)}
                  </Chip>
                </button>
              </Show>
              <Show when={rule()}>
                <button
                  type="button"
                  class="todo-row-recur todo-row-chip kit-plain"
                  title={t("todo.edit_schedule")}
                  onClick={(e) => togglePicker(props.todo, e.currentTarget)}
                >
                  <Chip tone="accent" class="todo-chip-face kit-chip-button">
                    <RepeatIcon />
                    <span>{describeRecurrence(rule(), currentLanguage)}</span>
                  </Chip>
                </button>
                <Show when={due() !== null && dueOffRule(rule(), new Date(due()!))}>
                  <span class="todo-row-recur-off" title={t("todo.repeat_off_title")}>
                    {t("todo.repeat_off")}
                  </span>
                </Show>
              </Show>
              <Show when={project()}>
                <button
                  type="button"
                  class="todo-row-project todo-row-chip kit-plain"
                  title={t("todo.project_link")}
                  onClick={() => s.openMenu(props.todo.id)}
                >
                  <Chip tone="outline" class="todo-chip-face kit-chip-button">
                    <FolderIcon />
                    <span>{project()}</span>
                  </Chip>
                </button>
              </Show>
            </Show>
            {taskChip()}
          </div>
        </Show>
        <Show
          when={s.editingNote() === props.todo.id && open()}
          fallback={
            <Show when={(props.todo.note ?? "").trim() !== ""}>
              <Show when={open()} fallback={<p class="todo-row-note" title={props.todo.note}>{props.todo.note}</p>}>
                <button
                  type="button"
                  class="todo-row-note editable"
                  title={props.todo.note}
                  onClick={() => s.setEditingNote(props.todo.id)}
                >
                  {props.todo.note}
                </button>
              </Show>
            </Show>
          }
        >
          <NoteEditor todo={props.todo} />
        </Show>
        <Show when={(props.todo.attachments ?? []).length > 0}>
          <ul class="todo-row-attachments kit-list-inline">
            <For each={props.todo.attachments}>
              {(file) => (
                <li class="todo-attachment">
                  <button
                    type="button"
                    class="todo-attachment-open"
                    title={file.filename}
                    onClick={() => void openLocalPath(file.path).catch(() => {})}
                  >
                    {file.filename}
                  </button>
                  <Show when={open()}>
                    <button
                      type="button"
                      class="todo-attachment-delete"
                      title={t("confirm.delete")}
                      aria-label={`${t("confirm.delete")}: ${file.filename}`}
                      onClick={async () => {
                        if (await confirmDialog(t("todo.attachment_delete_confirm"))) {
                          await s.removeAttachment(props.todo.id, file.id);
                        }
                      }}
                    >
                      ×
                    </button>
                  </Show>
                </li>
              )}
            </For>
          </ul>
        </Show>
      </div>
      <Show when={s.editingText() !== props.todo.id}>
        <div class="todo-row-menu-wrap">
          <RowMenu todo={props.todo} task={task()} project={project()} />
        </div>
      </Show>
    </li>
  );
}
