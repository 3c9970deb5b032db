// Grow: themes, the introduction conversation and imports.
import { api, count, getJson, list, needsOrError, never, postJson, record, requestE, text } from "./http";
import type { GrowImportJob, GrowTheme } from "./types";

export async function listGrowThemes(): Promise<GrowTheme[]> {
  return list<GrowTheme>((await getJson(api`/api/grow/themes`)).themes);
}

export async function fetchGrowTheme(themeId: string): Promise<string> {
  return text((await getJson(api`/api/grow/themes/${themeId}`)).content);
}

export async function saveGrowTheme(themeId: string, content: string): Promise<void> {
  await postJson(api`/api/grow/themes/${themeId}`, { content });
}

export async function startGrow(theme: string): Promise<{ conversation_id: string; title: string; message: string }> {
  const body = needsOrError(await postJson(api`/api/grow/start`, { theme }), ["conversation_id"], "start failed");
  return { conversation_id: text(body.conversation_id), title: text(body.title), message: text(body.message) };
}

export async function fetchGrowQuestions(): Promise<unknown[]> {
  return list((await getJson(api`/api/grow/questions`)).sections);
}

/** Uploads a file's bytes for analysis; returns the import job's id. */
export async function uploadGrowImport(file: File): Promise<string> {
  const body = await requestE(
    api`/api/grow/import`,
    {
      method: "POST",
      headers: { "content-type": file.type || "application/octet-stream", "x-filename": encodeURIComponent(file.name) },
      body: file,
    },
    ["job_id"],
  );
  return text(body.job_id);
}

export async function importGrowText(value: string): Promise<string> {
  return text(needsOrError(await postJson(api`/api/grow/import`, { text: value }), ["job_id"], "import failed").job_id);
}

export async function listGrowImportJobs(): Promise<GrowImportJob[]> {
  return list<GrowImportJob>((await getJson(api`/api/grow/import/jobs`)).jobs);
}

export function fetchGrowImportJob(jobId: string): Promise<GrowImportJob | null> {
  return never(null, async () => record<GrowImportJob>((await getJson(api`/api/grow/import/jobs/${jobId}`)).job));
}

export async function applyGrowImport(jobId: string, approvedIds: string[]): Promise<number> {
  return count((await postJson(api`/api/grow/import/jobs/${jobId}/apply`, { approved_ids: approvedIds })).applied);
}
