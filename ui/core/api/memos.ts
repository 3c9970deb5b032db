// Memos.
import { api, DELETE, getS, jsonBody, list, never, requestE, requestS, requestSOk, text, sendS } from "./http";
import type { Memo } from "./types";

export async function listMemos(): Promise<Memo[]> {
  return list<Memo>((await getS(api`/api/memos`)).memos);
}

/** Asks the gateway to title and tag a new memo; null on any failure. */
export function finalizeMemo(filename: string): Promise<{ title: string; tags: string[] } | null> {
  return never(null, async () => {
    const body = await sendS(api`/api/memos/finalize`, jsonBody({ filename }));
    if (body.ok === false) return null;
    return { title: text(body.title), tags: list<string>(body.tags) };
  });
}

export async function fetchMemo(filename: string): Promise<string> {
  return text((await getS(api`/api/memos/${filename}`)).content);
}

/** Returns the name the memo was stored under. */
export async function saveMemo(filename: string, content: string): Promise<string> {
  const body = await requestSOk(api`/api/memos`, jsonBody({ filename, content }), { message: "save failed", useError: true });
  return text(body.filename) || filename;
}

export async function deleteMemo(filename: string): Promise<void> {
  await requestS(api`/api/memos/${filename}`, DELETE);
}

export async function exportMemoPdf(filename: string, title: string, content: string): Promise<{ filename: string; path: string }> {
  const body = await requestE(api`/api/memos/pdf`, jsonBody({ filename, title, content }), ["path"]);
  return { filename: text(body.filename) || filename.replace(/\.md$/i, ".pdf"), path: text(body.path) };
}

export async function pinMemo(filename: string, pinned: boolean): Promise<void> {
  await requestS(api`/api/memos/pin`, jsonBody({ filename, pinned }));
}
