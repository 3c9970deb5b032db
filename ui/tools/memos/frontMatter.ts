// A memo file as the editor sees it: an optional front-matter block at the top
// (head), the text (body) and an optional closing line of hashtags (tail); the
// title and tags kept in the front matter; the tags shown for a memo.

export interface MemoParts {
  head: string;
  body: string;
  tail: string;
}

const FENCE = /^---[ \t]*$/;
// Lines that can stand inside a front-matter block: "key:" entries, and after
// one, indented continuations and list items; blank lines anywhere.
const KEY_LINE = /^[A-Za-z_][\w.-]*[ \t]*:(?:[ \t].*)?$/;
const VALUE_LINE = /^(?:[ \t]+\S.*|-(?:[ \t].*)?)$/;
const TAIL = /(?:\r?\n)+[ \t]*(#[^\s#]+(?:[ \t]+#[^\s#]+)*)\s*$/;

/**
 * The front-matter block at the very top, or "". The block opens with a line
 * that is exactly "---" and closes at the next such line; a text that opens
 * with a horizontal rule followed by ordinary Markdown is not one, so every
 * line between the fences must read like front matter.
 */
function headOf(text: string): string {
  const lines = text.split("\n");
  if (!FENCE.test(stripCr(lines[0] ?? ""))) return "";
  let keyed = false;
  for (let i = 1; i < lines.length; i++) {
    const line = stripCr(lines[i]!);
    if (FENCE.test(line)) return lines.slice(0, i + 1).join("\n").replace(/\r$/, "");
    if (KEY_LINE.test(line)) keyed = true;
    else if (!(line.trim() === "" || (keyed && VALUE_LINE.test(line)))) return "";
  }
  return "";
}

function stripCr(line: string): string {
  return line.endsWith("\r") ? line.slice(0, -1) : line;
}

/** Splits a memo file into head, body (trimmed) and tail. A leading byte-order mark is dropped. */
export function splitMemo(text: string): MemoParts {
  const source = text.replace(/^\uFEFF/, "");
  const head = headOf(source);
  let rest = source.slice(head.length);
  let tail = "";
  const match = TAIL.exec(rest);
  if (match) {
    tail = match[1]!;
    rest = rest.slice(0, match.index);
  }
  return { head, body: rest.trim(), tail };
}

/** Writes a memo file: the non-blank parts, one empty line apart, ending with a line break; "" when all are blank. */
export function joinMemo(parts: MemoParts): string {
  const pieces = [parts.head.trimEnd(), parts.body.trim(), parts.tail.trim()].filter((piece) => piece !== "");
  return pieces.length === 0 ? "" : `${pieces.join("\n\n")}\n`;
}

/** The lines between the fences of a head, or null when there is no head. */
function innerLines(head: string): string[] | null {
  if (head === "") return null;
  const lines = head.split(/\r?\n/);
  return lines.slice(1, -1);
}

/** A front-matter value without its quotes; a double-quoted value is read as the JSON string it was written as. */
export function unquote(value: string): string {
  const v = value.trim();
  if (v.length >= 2 && v.startsWith('"') && v.endsWith('"')) {
    try {
      const parsed: unknown = JSON.parse(v);
      if (typeof parsed === "string") return parsed;
    } catch {
      // not JSON: a plain quoted value
    }
    return v.slice(1, -1);
  }
  if (v.length >= 2 && v.startsWith("'") && v.endsWith("'")) return v.slice(1, -1).replace(/''/g, "'");
  return v;
}

const TITLE_LINE = /^title[ \t]*:(.*)$/;

/** The front-matter title, or null when the head has none. */
export function frontMatterTitle(head: string): string | null {
  for (const line of innerLines(head) ?? []) {
    const match = TITLE_LINE.exec(line);
    if (match) return unquote(match[1]!);
  }
  return null;
}

/** The front-matter tags: "tags: [a, b]" or a list of "- a" lines under "tags:". */
export function frontMatterTags(head: string): string[] {
  const lines = innerLines(head) ?? [];
  for (let i = 0; i < lines.length; i++) {
    const match = /^tags[ \t]*:(.*)$/.exec(lines[i]!);
    if (!match) continue;
    const value = match[1]!.trim();
    if (value.startsWith("[") && value.endsWith("]")) {
      return value
        .slice(1, -1)
        .split(",")
        .map((item) => unquote(item))
        .filter((item) => item !== "");
    }
    if (value !== "") return [unquote(value)].filter((item) => item !== "");
    const items: string[] = [];
    for (let j = i + 1; j < lines.length; j++) {
      const item = /^[ \t]*-[ \t]+(.*)$/.exec(lines[j]!);
      if (!item) break;
      const tag = unquote(item[1]!);
      if (tag !== "") items.push(tag);
    }
    return items;
  }
  return [];
}

/** The head with its title set: a new three-line block, the title line replaced, or one inserted first. */
export function withTitle(head: string, title: string): string {
  const line = `title: ${JSON.stringify(title)}`;
  const inner = innerLines(head);
  if (inner === null) return `---\n${line}\n---`;
  const at = inner.findIndex((l) => TITLE_LINE.test(l));
  const next = at >= 0 ? inner.map((l, i) => (i === at ? line : l)) : [line, ...inner];
  return ["---", ...next, "---"].join("\n");
}

const HASHTAG = /(?:^|\s)#([A-Za-z0-9_\-\u3005\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff66-\uff9f]+)/g;

/** Tags shown for a memo: the front-matter tags, then every hashtag in the text, each once. */
export function memoTags(text: string): string[] {
  const { head } = splitMemo(text);
  const seen = new Set<string>();
  for (const tag of frontMatterTags(head)) seen.add(tag);
  for (const match of text.matchAll(HASHTAG)) seen.add(match[1]!);
  return [...seen];
}

/** A file name without its ".md". */
export function baseName(filename: string): string {
  return filename.replace(/\.md$/i, "");
}

/** The memo's title: the front-matter title when present, else the file name without ".md". */
export function memoTitle(head: string, filename: string): string {
  const title = frontMatterTitle(head);
  return title !== null && title.trim() !== "" ? title : baseName(filename);
}
