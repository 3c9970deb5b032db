// To-dos.
import { api, DELETE, getS, jsonBody, list, POST_EMPTY, requestE, text, flag } from "./http";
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
