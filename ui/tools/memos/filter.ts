// The memo list's rules: which memos the search text and the tag filter keep,
// and which memos found by meaning are added under "Related".
import type { Memo } from "../../core/api/types";
import { baseName } from "./frontMatter";

/** The title shown in the list: the entry's title when not blank, else the file name without ".md". */
export function listTitle(memo: Memo): string {
  return memo.title.trim() !== "" ? memo.title : baseName(memo.filename);
}

// Lower-cased search text of each entry, made once per entry object (a reload
// brings new objects, so a changed memo is indexed again).
const haystacks = new WeakMap<Memo, string>();

function haystackOf(memo: Memo): string {
  let text = haystacks.get(memo);
  if (text === undefined) {
    // "\u0000" keeps a match from running across two fields
    text = [memo.filename, memo.title, memo.preview, ...memo.tags].join("\u0000").toLowerCase();
    haystacks.set(memo, text);
  }
  return text;
}

function hasTag(memo: Memo, tag: string | null): boolean {
  return tag === null || memo.tags.includes(tag);
}

/**
 * The memos that carry the tag (when set) and, when the trimmed search text is
 * not empty, whose file name, title, preview or one of whose tags contains it,
 * compared lower-cased. The gateway's order is kept.
 */
export function filterMemos(memos: readonly Memo[], search: string, tag: string | null): Memo[] {
  const needle = search.trim().toLowerCase();
  if (needle === "" && tag === null) return memos.slice();
  const out: Memo[] = [];
  for (const memo of memos) {
    if (!hasTag(memo, tag)) continue;
    if (needle !== "" && !haystackOf(memo).includes(needle)) continue;
    out.push(memo);
  }
  return out;
}

/** The file name of a search match: the last segment of its path. */
export function matchFileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/**
 * Memos found by meaning that are worth listing: each match's file is a known
 * memo, not already in the filtered list, carrying the tag (when set), once.
 */
export function relatedMemos(
  matches: readonly { file?: unknown }[],
  all: readonly Memo[],
  shown: readonly Memo[],
  tag: string | null,
): Memo[] {
  const byName = new Map(all.map((memo) => [memo.filename, memo]));
  const listed = new Set(shown.map((memo) => memo.filename));
  const out: Memo[] = [];
  for (const match of matches) {
    if (typeof match.file !== "string") continue;
    const memo = byName.get(matchFileName(match.file));
    if (!memo || listed.has(memo.filename) || !hasTag(memo, tag)) continue;
    listed.add(memo.filename);
    out.push(memo);
  }
  return out;
}

/** Whether a search text is long enough for the search by meaning. */
export function wantsMeaningSearch(search: string): boolean {
  return Array.from(search.trim()).length >= 2;
}
