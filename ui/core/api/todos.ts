// To-dos.
import { api, DELETE, getS, jsonBody, list, POST_EMPTY, requestE, text, flag } from "./http";
import { runSkill } from "./skills";
import type { AgentTask, Todo, UploadFile } from "./types";

export async function listTodos(): Promise<Todo[]> {
  return list<Todo>((await getS(api`/api/todos`)).items);
}

export async function fetchFocusNote(): Promise<string> {
  return text((await getS(api`/api/todos/focus-note`)).note);
}

export async function saveFocusNote(note: string): Promise<string> {
  return text((await requestE(api`/api/todos/focus-note`, jsonBody({ note }))).note);
}

/** Links a to-do to a local project connection; null unlinks it. */
export async function linkTodoProject(todoId: string, projectConnectionId: string | null): Promise<Todo> {
  const body = await requestE(api`/api/todos/${todoId}/project-link`, jsonBody({ project_connection_id: projectConnectionId }), ["item"]);
  return body.item as Todo;
}

export async function addTodoAttachments(todoId: string, files: UploadFile[]): Promise<Todo> {
  return (await requestE(api`/api/todos/${todoId}/attachments`, jsonBody({ files }), ["item"])).item as Todo;
}

export async function deleteTodoAttachment(todoId: string, attachmentId: string): Promise<Todo> {
  return (await requestE(api`/api/todos/${todoId}/attachments/${attachmentId}`, DELETE, ["item"])).item as Todo;
}

export async function requestTodoAgentTask(todoId: string): Promise<{ task: AgentTask; item: Todo; created: boolean }> {
  const body = await requestE(api`/api/todos/${todoId}/agent-task`, POST_EMPTY, ["task", "item"]);
  return { task: body.task as AgentTask, item: body.item as Todo, created: flag(body.created) };
}

// The list is changed through the to-do skills. Their answers are not read
// beyond success: the caller reloads the list afterwards.

/** Fields of a new to-do: the text, and the repeat rule and due moment when known. */
export interface NewTodoFields {
  text: string;
  recur?: string;
  due?: string;
}

/** What one "todo-edit" call changes: exactly one member. */
export type TodoChange = { status: "open" } | { text: string } | { note: string } | { due: string } | { recur: string };

/**
 * Runs a to-do skill. An answer with `ok` false or `status` "error" is a
 * failure, thrown with the answer's `error`, else its `summary`, else
 * `fallback`.
 */
async function runTodoSkill(skillId: string, args: Record<string, unknown>, fallback: string): Promise<void> {
  const result = await runSkill(skillId, args);
  if (result.ok === false || result.status === "error") {
    throw new Error(text(result.error) || text(result.summary) || fallback);
  }
}

export function addTodo(fields: NewTodoFields): Promise<void> {
  const args: Record<string, unknown> = { text: fields.text };
  if (fields.recur) args.recur = fields.recur;
  if (fields.due) args.due = fields.due;
  return runTodoSkill("todo-add", args, "todo-add failed");
}

export function completeTodo(id: string): Promise<void> {
  return runTodoSkill("todo-done", { id }, "todo-done failed");
}

export function editTodo(id: string, change: TodoChange): Promise<void> {
  return runTodoSkill("todo-edit", { id, ...change }, "todo-edit failed");
}

export function deleteTodo(id: string): Promise<void> {
  return runTodoSkill("todo-delete", { id }, "todo-delete failed");
}
