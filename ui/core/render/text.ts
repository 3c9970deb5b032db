const METADATA_KEY_LINE = /^(?:tags|created|updated|type|title|aliases|source):.*(?:\r?\n|$)/i;
const FRONT_MATTER = /^---[ \t]*\r?\n(?:[\s\S]*?\r?\n)?---[ \t]*(?:\r?\n|$)/;
const TRAILING_TAG_LINE = /(?:^|\s*\n)[ \t]*#[\p{L}\p{N}_-]+(?:[ \t]+#[\p{L}\p{N}_-]+)*\s*$/u;

/** Removes note metadata (front matter or key lines at the top, a tag line at the end). */
export function stripMetadata(markdown: string): string {
  let text = markdown.replace(/^\uFEFF/, "");
  if (FRONT_MATTER.test(text)) {
    text = text.replace(FRONT_MATTER, "");
  } else {
    while (METADATA_KEY_LINE.test(text)) text = text.replace(METADATA_KEY_LINE, "");
  }
  text = text.replace(TRAILING_TAG_LINE, "");
  return text.replace(/^\s+/, "");
}

const MEMO_NAME_LIMIT = 60;

/** A memo file name taken from the first non-blank line of a text. */
export function memoNameFromText(text: string): string {
  const firstLine = text.split(/\r?\n|\r/).find((line) => line.trim() !== "") ?? "";
  const name = firstLine
    .trim()
    .replace(/^#+\s*/, "")
    .replace(/[\\/:*?"<>|]/g, "")
    .replace(/\.{2,}/g, ".")
    .replace(/\s+/g, " ")
    .replace(/^[. ]+/, "")
    .trim();
  return Array.from(name).slice(0, MEMO_NAME_LIMIT).join("");
}
