// A row's "⋯" menu: note, attachments, project link (a sub-menu of the
// projects), hand-over to the agent, removing the repeat, deleting.
import type { AgentTask, Todo } from "../../core/api/types";
import { t } from "../../core/i18n";
import { Menu, type MenuEntry } from "../../core/kit/menu";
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
  const id = () => props.todo.id;
  const open = () => isOpen(props.todo);
  const showProject = () => s.projects().length > 0 || !!props.todo.project_connection_id;

  const items = (): MenuEntry[] => [
    !open() && { label: t("todo.reopen"), onSelect: () => void s.toggleDone(props.todo) },
    open() && {
      label: t((props.todo.note ?? "").trim() !== "" ? "todo.note_edit" : "todo.note_add"),
      onSelect: () => s.setEditingNote(id()),
    },
    open() && {
      label: t(s.attaching() === id() ? "todo.attaching" : "todo.attach_file"),
      disabled: s.attaching() === id(),
      onSelect: () => {
        s.setAttachTarget(id());
        document.getElementById(FILE_INPUT_ID)?.click();
      },
    },
    open() &&
      showProject() && {
        kind: "sub",
        label: t("todo.project_link"),
        hint: props.project || t("todo.project_none"),
        class: "todo-menu-project",
        items: [
          {
            kind: "radio",
            label: t("todo.project_link"),
            value: props.todo.project_connection_id || "",
            options: [{ value: "", label: t("todo.project_none") }, ...s.projects().map((p) => ({ value: p.id, label: p.label }))],
            onChange: (value) => void s.linkProject(id(), value || null),
          },
        ],
      },
    open() && {
      label: t(agentItemKey(id(), s.requesting(), props.task)),
      disabled: s.requesting() === id(),
      onSelect: () => void s.handOver(props.todo),
    },
    open() && !!props.todo.recur && { label: t("todo.recur_remove"), onSelect: () => void s.edit(id(), { recur: "" }) },
    {
      label: t("confirm.delete"),
      danger: true,
      onSelect: async () => {
        if (await confirmDialog(t("todo.delete_confirm"), { confirmLabel: t("confirm.delete") })) await s.remove(id());
      },
    },
  ];

  return (
    <Menu
      label={`${t("skills.menu")}: ${props.todo.text}`}
      menuLabel={t("skills.menu")}
      triggerClass="todo-row-menu-btn"
      size="sm"
      class="todo-menu"
      items={items()}
      open={s.menuFor() === id()}
      onOpenChange={(next) => (next ? s.openMenu(id()) : s.menuFor() === id() && s.closeMenu())}
    />
  );
}
