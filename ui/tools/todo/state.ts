// The To-do tab's state: the gateway's list (reloaded after every change or
// replaced by the one to-do an operation returns), the filter, which row is
// being edited or has its menu open, the floating picker and the running
// uploads and hand-overs. The frame's hooks and the views share this module.
import { createMemo, createRoot, createSignal } from "solid-js";
import {
  addTodo,
  addTodoAttachments,
  completeTodo,
  deleteTodo,
  deleteTodoAttachment,
  editTodo,
  fetchFocusNote,
  linkTodoProject,
  listTodos,
  requestTodoAgentTask,
  saveFocusNote,
  type NewTodoFields,
  type TodoChange,
} from "../../core/api/todos";
import type { Todo, UploadFile } from "../../core/api/types";
import { errorText, readFileAsDataUrl } from "../../core/gateway";
import { agentStore } from "../../core/stores/agentStore";
import { openAgentTask } from "../../main/frame/facade";
import { createFocusNote } from "./focusNote";
import { filterCounts, hasResult, linkedTask, localProjects, type TodoFilter } from "./rules";

function localStore(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The result of a change the user typed: accepted, or the text to show beside it. */
export type Outcome = { ok: true } | { ok: false; error: string };

export interface FloatingPicker {
  id: string;
  /** The chip it hangs from; the focus goes back there. */
  opener: HTMLElement;
}

function createTodoState() {
  const [items, setItems] = createSignal<Todo[]>([]);
  const [loaded, setLoaded] = createSignal(false);
  const [filter, setFilter] = createSignal<TodoFilter>("upcoming");
  /** The time the lists are drawn for; moved on by every reload and the pane's clock. */
  const [now, setNow] = createSignal(Date.now());
  const [menuFor, setMenuFor] = createSignal<string | null>(null);
  const [editingText, setEditingText] = createSignal<string | null>(null);
  const [editingNote, setEditingNote] = createSignal<string | null>(null);
  const [picker, setPicker] = createSignal<FloatingPicker | null>(null);
  const [attaching, setAttaching] = createSignal<string | null>(null);
  const [requesting, setRequesting] = createSignal<string | null>(null);
  const [dayComposer, setDayComposer] = createSignal<number | null>(null);
  /** The to-do the hidden file input is choosing files for. */
  const [attachTarget, setAttachTarget] = createSignal<string | null>(null);

  const counts = createMemo(() => filterCounts(items(), new Date(now())));
  const projects = createMemo(() => localProjects(agentStore.connections()));

  let loadSeq = 0;
  /** Loads the list; a failure keeps the last one. An older answer never replaces a newer one. */
  async function reload(): Promise<void> {
    const seq = ++loadSeq;
    try {
      const list = await listTodos();
      if (seq !== loadSeq) return;
      setItems(list);
      setLoaded(true);
    } catch {
      // background refresh: keep the last list
    } finally {
      if (seq === loadSeq) setNow(Date.now());
    }
  }

  const reloadQuietly = () => void reload();

  function replace(todo: Todo): void {
    setItems((list) => list.map((item) => (item.id === todo.id ? todo : item)));
  }

  /** Runs a change the user typed; only an accepted change reloads the list. */
  async function typedChange(run: () => Promise<void>): Promise<Outcome> {
    try {
      await run();
    } catch (failure) {
      return { ok: false, error: errorText(failure) };
    }
    await reload();
    return { ok: true };
  }

  /** Runs a list change; the reload afterwards shows the true state either way. */
  async function listChange(run: () => Promise<unknown>): Promise<void> {
    try {
      await run();
    } catch {
      // the reload shows what the gateway kept
    }
    await reload();
  }

  const add = (fields: NewTodoFields) => typedChange(() => addTodo(fields));
  const editText = (id: string, text: string) => typedChange(() => editTodo(id, { text }));
  const editNote = (id: string, note: string) => typedChange(() => editTodo(id, { note }));
  const edit = (id: string, change: TodoChange) => listChange(() => editTodo(id, change));

  function toggleDone(todo: Todo): Promise<void> {
    return listChange(() => (todo.status === "done" ? editTodo(todo.id, { status: "open" }) : completeTodo(todo.id)));
  }

  const remove = (id: string) => listChange(() => deleteTodo(id));

  /** Replaces the to-do with the one the gateway returned; a failure reloads. */
  async function replaceFrom(run: () => Promise<Todo>): Promise<void> {
    try {
      replace(await run());
    } catch {
      await reload();
    }
  }

  const linkProject = (id: string, projectId: string | null) => replaceFrom(() => linkTodoProject(id, projectId));
  const removeAttachment = (id: string, attachmentId: string) => replaceFrom(() => deleteTodoAttachment(id, attachmentId));

  async function attach(id: string, files: readonly File[]): Promise<void> {
    if (files.length === 0) return;
    setAttaching(id);
    try {
      await replaceFrom(async () => {
        const uploads: UploadFile[] = await Promise.all(
          files.map(async (file) => ({
            dataUrl: await readFileAsDataUrl(file),
            mimeType: file.type || "application/octet-stream",
            filename: file.name || "file",
            size: file.size,
          })),
        );
        return addTodoAttachments(id, uploads);
      });
    } finally {
      setAttaching(null);
    }
  }

  /** Opens the to-do's agent task (its result when there is one), or hands the to-do to the agent. */
  async function handOver(todo: Todo): Promise<void> {
    if (requesting() !== null) return;
    const task = linkedTask(todo, agentStore.tasks());
    setMenuFor(null);
    if (task) {
      await openAgentTask(task.id, hasResult(task) ? "result" : undefined);
      return;
    }
    setRequesting(todo.id);
    try {
      const answer = await requestTodoAgentTask(todo.id);
      replace(answer.item);
      await openAgentTask(answer.task.id);
    } catch {
      await reload();
    } finally {
      setRequesting(null);
    }
  }


  const focusNote = createFocusNote({ fetchNote: fetchFocusNote, saveNote: saveFocusNote, storage: localStore() });

  return {
    items,
    setItems,
    loaded,
    filter,
    setFilter,
    now,
    setNow,
    counts,
    projects,
    menuFor,
    openMenu: (id: string) => setMenuFor(id),
    closeMenu: () => setMenuFor(null),
    editingText,
    setEditingText,
    editingNote,
    setEditingNote,
    picker,
    setPicker,
    attaching,
    attachTarget,
    setAttachTarget,
    requesting,
    dayComposer,
    setDayComposer,
    reload,
    reloadQuietly,
    add,
    editText,
    editNote,
    edit,
    toggleDone,
    remove,
    linkProject,
    removeAttachment,
    attach,
    handOver,
    focusNote,
  };
}

export type TodoState = ReturnType<typeof createTodoState>;

export const todoState: TodoState = createRoot(createTodoState);
