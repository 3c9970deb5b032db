// Threads and history.
import {
  api,
  DELETE,
  jsonBody,
  list,
  POST_EMPTY,
  readLenient,
  readStrict,
  record,
  requestE,
  requestS,
  requestSOk,
  send,
  text,
  GET,
  errorOf,
} from "./http";
import { statusError } from "../gateway";
import type { ExternalThread, Message, SearchHit, Thread } from "./types";

export async function listThreads(): Promise<Thread[]> {
  const body = await requestSOk(api`/api/threads`, GET, { message: "listThreads returned ok=false" });
  return list<Thread>(body.threads);
}

export async function fetchThreadMessages(conversationId: string): Promise<Message[]> {
  const body = await requestSOk(api`/api/threads/${conversationId}/messages`, GET, {
    message: "fetchThreadMessages returned ok=false",
  });
  return list<Message>(body.messages);
}

const instructionBody = (instruction?: string) => jsonBody(instruction?.trim() ? { instruction: instruction.trim() } : {});

export async function createProposalDraftsFromThread(
  conversationId: string,
  instruction?: string,
): Promise<{ task_ids: string[]; message: string }> {
  const body = await requestSOk(api`/api/threads/${conversationId}/proposal-drafts`, instructionBody(instruction), {
    message: "createProposalDraftsFromThread returned ok=false",
    useError: true,
  });
  return { task_ids: list<string>(body.task_ids), message: text(body.message) };
}

export async function createMemoFromThread(
  conversationId: string,
  instruction?: string,
): Promise<{ filename: string; message: string }> {
  const body = await requestSOk(api`/api/threads/${conversationId}/memo`, instructionBody(instruction), {
    message: "createMemoFromThread returned ok=false",
    useError: true,
    needs: ["filename"],
  });
  return { filename: text(body.filename), message: text(body.message) };
}

export async function saveThreadToMemory(conversationId: string): Promise<{ items: unknown[]; message: string }> {
  const response = await send(api`/api/threads/${conversationId}/memory`, POST_EMPTY);
  const body = await readStrict(response);
  if (!response.ok) throw errorOf(body) ? new Error(errorOf(body)) : statusError(response.status);
  if (body.ok === false) throw new Error(errorOf(body) ?? "saveThreadToMemory returned ok=false");
  return { items: list(body.items), message: text(body.message) };
}

/** Null when the gateway declines (status 400); other failures throw. */
export async function organizeThread(conversationId: string): Promise<Thread | null> {
  const response = await send(api`/api/threads/${conversationId}/organize`, jsonBody({}));
  const body = await readLenient(response);
  if (!response.ok || body.ok === false) {
    if (response.status === 400) return null;
    throw errorOf(body) ? new Error(errorOf(body)) : statusError(response.status);
  }
  return record<Thread>(body.thread);
}

export async function deleteThread(conversationId: string): Promise<void> {
  await requestS(api`/api/threads/${conversationId}`, DELETE);
}

export async function renameThread(conversationId: string, title: string): Promise<Thread> {
  const body = await requestE(api`/api/threads/${conversationId}/title`, jsonBody({ title }), ["thread"]);
  return body.thread as Thread;
}

export async function listExternalThreads(): Promise<ExternalThread[]> {
  const body = await requestSOk(api`/api/external-threads`, GET, { message: "listExternalThreads returned ok=false" });
  return list<ExternalThread>(body.threads);
}

export async function fetchExternalThreadMessages(channel: string, id: string): Promise<Message[]> {
  const body = await requestSOk(`/api/external-thread-messages?channel=${encodeURIComponent(channel)}&id=${encodeURIComponent(id)}`, GET, {
    message: "fetchExternalThreadMessages returned ok=false",
  });
  return list<Message>(body.messages);
}

export async function importExternalThread(channel: string, id: string): Promise<string> {
  const body = await requestSOk(api`/api/threads/import`, jsonBody({ channel, id }), {
    message: "import failed",
    useError: true,
    needs: ["conversation_id"],
  });
  return text(body.conversation_id);
}

export async function searchHistory(query: string): Promise<SearchHit[]> {
  const body = await requestSOk(`${api`/api/search`}?q=${encodeURIComponent(query)}`, GET, {
    message: "searchHistory returned ok=false",
  });
  return list<SearchHit>(body.hits);
}
