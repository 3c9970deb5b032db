// File names of memos saved from chat answers.

import { memoNameFromText } from "../../core/render";

/**
 * The file name for saving `text` as a memo: "<base>.md", else "<base> 2.md", "<base> 3.md", …
 * Existing names are compared ignoring case, as the memo folder's file system may.
 * Returns null when the text is blank.
 */
export function memoFileNameForText(
  text: string,
  existingNames: Iterable<string>,
  fallbackBase: string,
  baseName: (text: string) => string = memoNameFromText,
): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const base = baseName(trimmed).trim() || fallbackBase;
  const taken = new Set<string>();
  for (const name of existingNames) taken.add(name.toLowerCase());
  let candidate = `${base}.md`;
  for (let n = 2; taken.has(candidate.toLowerCase()); n++) candidate = `${base} ${n}.md`;
  return candidate;
}
