// Markdown reduced to the text a reader sees, for one-line previews such as
// search snippets. A snippet is cut out of a longer message, so markers may be
// unpaired and line breaks may already be collapsed into blanks.

const FENCE = /^\s*(```|~~~)/;
const TABLE_RULE = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;
const THEMATIC_BREAK = /^\s*([-*_])(\s*\1){2,}\s*$/;

/** Line-start syntax: headings, quotes, list markers and task boxes. */
function stripLineStart(line: string): string {
  return line
    .replace(/^\s{0,3}#{1,6}(\s+|$)/, "")
    .replace(/^\s*(>\s?)+/, "")
    .replace(/^\s*([-*+]|\d{1,9}[.)])\s+(\[[ xX]\]\s+)?/, "")
    .replace(/\s+#+\s*$/, "");
}

/** Inline syntax: images, links, code, emphasis, escapes and table pipes. */
function stripInline(text: string): string {
  // Escaped characters and code spans are set aside first, in order, so no
  // rule below treats their content as syntax.
  const kept: string[] = [];
  const keep = (text: string) => {
    kept.push(text);
    return `\uE000${kept.length - 1}\uE001`;
  };
  const plain = text
    .replace(/\\([\\`*_{}[\]()#+\-.!|>~])/g, (_all, char: string) => keep(char))
    .replace(/(`+)(?!`)(.+?)(?<!`)\1(?!`)/g, (_all, _ticks, code: string) => keep(code.trim()));
  return (
    plain
      // images keep their alternative text, links their text
      .replace(/!\[([^\]]*)\]\([^)]*\)?/g, "$1")
      .replace(/\[([^\]]*)\]\([^)\s]*(\s+"[^"]*")?\)/g, "$1")
      .replace(/\[([^\]]*)\]\[[^\]]*\]/g, "$1")
      // autolinks <https://…>
      .replace(/<((?:https?|mailto):[^>\s]+)>/gi, "$1")
      // stray backtick runs (a cut-off code span) go
      .replace(/`+/g, "")
      // strong and strike markers, paired or left over from a cut
      .replace(/\*\*|__(?=\S)|(?<=\S)__|~~/g, "")
      // single-star and underscore emphasis around a word run
      .replace(/(^|[^\w*])\*(?=\S)([^*\n]*?\S)\*(?![\w*])/g, "$1$2")
      .replace(/(^|[^\w_])_(?=\S)([^_\n]*?\S)_(?![\w_])/g, "$1$2")
      // headings after collapsed line breaks ("… ## Steps …")
      .replace(/(^|\s)#{1,6}\s+/g, "$1")
      // table pipes become gaps
      .replace(/\s*\|\s*/g, " ")
      .replace(/\uE000(\d+)\uE001/g, (_all, index: string) => kept[Number(index)] ?? "")
  );
}

/**
 * The plain text of a Markdown fragment on one line: syntax removed, the text
 * of links, images and code kept, white space collapsed, trimmed.
 */
export function markdownToPlainText(markdown: string): string {
  const lines: string[] = [];
  for (const line of markdown.split(/\r?\n/)) {
    if (FENCE.test(line) || TABLE_RULE.test(line) || THEMATIC_BREAK.test(line)) continue;
    lines.push(stripInline(stripLineStart(line)));
  }
  return lines.join(" ").replace(/\s+/g, " ").trim();
}
