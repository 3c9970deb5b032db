// A row's "⋯" menu: note, attachments, project link, hand-over to the agent,
// removing the repeat, deleting. Every item but the project toggle closes the
// menu first. Arrow keys move between items, Escape closes and returns the
// focus to the "⋯" button.
import { For, Show, onMount } from "solid-js";
import type { AgentTask, Todo } from "../../core/api/types";
import { t } from "../../core/i18n";
import { CheckIcon, ChevronDownIcon } from "../../core/icons";
import { confirmDialog } from "../../main/frame/facade";
import { hasResult, isOpen } from "./rules";
import { todoState as s } from "./state";

export const FILE_INPUT_ID = "todo-file-input";

/** The label of the hand-over item. */
export function agentItemKey(todoId: string, requesting: string | null, task: AgentTask | null): string {
  if (requesting === todoId) return "todo.requesting_agent";
  if (task) return hasResult(task) ? "todo.open_agent_result" : "todo.open_agent_task";
  return "todo.request_agent";
}

export function RowMenu(props: { todo: Todo; task: AgentTask | null; project: string }) {
  let menu!: HTMLDivElement;
  const open = () => isOpen(props.todo);
  const items = () => [...menu.querySelectorAll<HTMLButtonElement>("button:not(:disabled)")];
  const backToButton = () => {
    const row = menu.closest(".todo-row");
    s.closeMenu();
    row?.querySelector<HTMLButtonElement>(".todo-row-menu-btn")?.focus();
  };
  const closeThen = (run: () => unknown) => () => {
    s.closeMenu();
    void run();
  };

  onMount(() => items()[0]?.focus());

  const onKeyDown = (e: KeyboardEvent) => {
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      backToButton();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : -1;
      list[(at + step + list.length) % list.length]?.focus();
    } else if (e.key === "Tab") {
      s.closeMenu();
    }
  };

  const showProject = () => s.projects().length > 0 || !!props.todo.project_connection_id;

  return (
    <>
      <div class="todo-menu-backdrop" onClick={() => s.closeMenu()} />
      <div class="todo-menu" role="menu" ref={menu} onKeyDown={onKeyDown}>
        <Show when={!open()}>
          <button type="button" role="menuitem" class="todo-menu-item" onClick={closeThen(() => s.toggleDone(props.todo))}>
            {t("todo.reopen")}
          </button>
        </Show>
        <Show when={open()}>
          <button
            type="button"
            role="menuitem"
            class="todo-menu-item"
            onClick={closeThen(() => s.setEditingNote(props.todo.id))}
          >
            {t((props.todo.note ?? "").trim() !== "" ? "todo.note_edit" : "todo.note_add")}
          </button>
          <button
            type="button"
            role="menuitem"
            class="todo-menu-item"
            disabled={s.attaching() === props.todo.id}
            onClick={closeThen(() => {
              s.setAttachTarget(props.todo.id);
              document.getElementById(FILE_INPUT_ID)?.click();
            })}
          >
            {t(s.attaching() === props.todo.id ? "todo.attaching" : "todo.attach_file")}
          </button>
          <Show when={showProject()}>
            <button
              type="button"
              role="menuitem"
              class="todo-menu-item todo-menu-project"
              aria-expanded={s.projectOptionsOpen()}
              onClick={() => s.setProjectOptionsOpen((v) => !v)}
            >
              <span>{t("todo.project_link")}</span>
              <span class="todo-menu-project-value">{props.project || t("todo.project_none")}</span>
              <ChevronDownIcon />
            </button>
            <Show when={s.projectOptionsOpen()}>
              <div class="todo-menu-options" role="group" aria-label={t("todo.project_link")}>
                <For each={[{ id: null as string | null, label: t("todo.project_none") }, ...s.projects()]}>
                  {(option) => {
                    const selected = () => (props.todo.project_connection_id || null) === option.id;
                    return (
                      <button
                        type="button"
                        role="menuitemradio"
                        aria-checked={selected()}
                        class="todo-menu-item todo-menu-option"
                        classList={{ selected: selected() }}
                        onClick={closeThen(() => s.linkProject(props.todo.id, option.id))}
                      >
                        <span class="todo-menu-check">{selected() ? <CheckIcon /> : null}</span>
                        <span>{option.label}</span>
                      </button>
                    );
                  }}
                </For>
              </div>
            </Show>
          </Show>
          <button
            type="button"
            role="menuitem"
            class="todo-menu-item"
            disabled={s.requesting() === props.todo.id}
            onClick={() => void s.handOver(props.todo)}
          >
            {t(agentItemKey(props.todo.id, s.requesting(), props.task))}
          </button>
          <Show when={props.todo.recur}>
            <button
              type="button"
              role="menuitem"
              class="todo-menu-item"
              onClick={closeThen(() => s.edit(props.todo.id, { recur: "" }))}
            >
              {t("todo.recur_remove")}
            </button>
          </Show>
        </Show>
        <button
          type="button"
          role="menuitem"
          class="todo-menu-item skill-menu-delete"
          onClick={closeThen(async () => {
            if (await confirmDialog(t("todo.delete_confirm"), { confirmLabel: t("confirm.delete") })) await s.remove(props.todo.id);
          })}
        >
          {t("confirm.delete")}
        </button>
      </div>
    </>
  );
}
