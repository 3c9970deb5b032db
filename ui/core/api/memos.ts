// Memos.
import { api, DELETE, flag, getS, jsonBody, list, never, record, requestE, requestS, requestSOk, text, sendS, type Json } from "./http";
import { runSkill } from "./skills";
import type { Memo } from "./types";

/** One list entry with every member present and of its type; entries without a file name are dropped. */
function memoEntry(value: unknown): Memo | null {
  const entry = record<Json>(value);
  if (!entry || text(entry.filename) === "") return null;
  return {
    ...entry,
    filename: text(entry.filename),
    title: text(entry.title),
    preview: text(entry.preview),
    mtime: text(entry.mtime),
    pinned: flag(entry.pinned),
    tags: list(entry.tags).filter((tag): tag is string => typeof tag === "string"),
  };
}

export async function listMemos(): Promise<Memo[]> {
  return list((await getS(api`/api/memos`)).memos)
    .map(memoEntry)
    .filter((memo): memo is Memo => memo !== null);
}

/** Memos close in meaning to a text (the "memo-vector-search" skill): the path of each match's file. */
export async function findRelatedMemos(query: string, limit = 8): Promise<{ file: string }[]> {
  const answer = await runSkill("memo-vector-search", { query, limit });
  if (answer.ok === false) throw new Error(text(answer.error) || "memo-vector-search failed");
  const data = record<Json>(answer.data) ?? {};
  return list(data.matches)
    .map((match) => text(record<Json>(match)?.file))
    .filter((file) => file !== "")
    .map((file) => ({ file }));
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
