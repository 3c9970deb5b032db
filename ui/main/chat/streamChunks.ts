// Splits a streamed answer into blocks so that only the block still growing is
// rendered again when more text arrives. A block ends at a blank line outside a
// code fence, once the next line starts at the left margin (an indented line
// may still belong to a list item above). Finished blocks never change.
//
// Blocks are cut only where rendering them one by one gives what rendering the
// whole text gives: a list whose items are separated by blank lines stays in
// one block (split, it would become several lists). The few constructs that
// reach across blank lines anyway are recognised by `rendersAlikeInBlocks`.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^(?:([*+-])|\d{1,9}([.)]))(?:[ \t]|$)/;
/** A line that may still become a list item once more of it arrives. */
const LIST_ITEM_START = /^(?:[*+-]|\d{1,9}[.)]?)$/;

/**
 * A list grows in one block up to this many characters; past it the block is
 * cut anyway, so that a very long list is not rendered again and again while it
 * streams (`exact` then reports that the blocks render differently).
 */
export const LIST_BLOCK_LIMIT = 12_000;

export interface StreamSplitter {
  /** The blocks of the text so far; finished blocks keep their identity between calls. */
  split(text: string): readonly string[];
  /** How many of the blocks of the last `split` are finished (all but a growing last one). */
  finished(): number;
  /** False once a long list had to be cut: its blocks no longer render like the whole text. */
  exact(): boolean;
}

/** The kind of list a line's item belongs to: its bullet, or the delimiter of its number. */
function listKind(line: string): string | null {
  const m = LIST_ITEM.exec(line);
  return m ? (m[1] ?? `#${m[2]}`) : null;
}

export function createStreamSplitter(): StreamSplitter {
  let seen = "";
  let closed: string[] = [];
  let blockStart = 0; // start of the growing block
  let scanned = 0; // start of the first line not examined yet
  let fence: string | null = null; // the marker of the open code fence
  let blankAt = -1; // end of a blank line that may end the block
  let list: string | null = null; // kind of the last list item at the margin in the growing block
  let cut = false;

  function reset(): void {
    seen = "";
    closed = [];
    blockStart = 0;
    scanned = 0;
    fence = null;
    blankAt = -1;
    list = null;
    cut = false;
  }

  /**
   * Whether the block ends before the line starting at `lineStart`, which
   * follows a blank line and starts at the margin; undefined while too little
   * of a line still arriving is known.
   */
  function endsBefore(line: string, complete: boolean, lineStart: number): boolean | undefined {
    if (list === null) return true;
    if (!complete && LIST_ITEM_START.test(line)) return undefined;
    if (listKind(line) !== list) return true;
    if (lineStart - blockStart < LIST_BLOCK_LIMIT) return false;
    cut = true;
    return true;
  }

  function close(text: string, at: number, line: string): void {
    const block = text.slice(blockStart, at);
    if (block.trim() !== "") closed.push(block);
    blockStart = at;
    blankAt = -1;
    list = listKind(line);
  }

  function examine(text: string): void {
    for (;;) {
      const end = text.indexOf("\n", scanned);
      if (end < 0) break;
      const line = text.slice(scanned, end);
      const lineStart = scanned;
      scanned = end + 1;
      if (fence !== null) {
        const m = FENCE.exec(line);
        if (m && m[1][0] === fence[0] && m[1].length >= fence.length && line.trim() === m[1].trim()) fence = null;
        continue;
      }
      if (line.trim() === "") {
        if (blankAt < 0) blankAt = scanned;
        continue;
      }
      const atMargin = !/^\s/.test(line);
      if (blankAt >= 0 && atMargin && endsBefore(line, true, lineStart)) close(text, lineStart, line);
      else if (atMargin) list = listKind(line) ?? list;
      blankAt = -1;
      const m = FENCE.exec(line);
      if (m) fence = m[1];
    }
    // The line still arriving decides as soon as enough of it is known.
    if (fence === null && blankAt >= 0 && scanned < text.length && !/^\s/.test(text[scanned])) {
      const partial = text.slice(scanned);
      if (endsBefore(partial, false, scanned)) close(text, scanned, partial);
    }
  }

  return {
    split(text) {
      if (!text.startsWith(seen)) reset();
      seen = text;
      examine(text);
      const tail = text.slice(blockStart);
      return tail.trim() === "" ? closed.slice() : [...closed, tail];
    },
    finished: () => closed.length,
    exact: () => !cut,
  };
}

/** Link reference definitions apply to the whole text. */
const REFERENCE_DEFINITION = /^ {0,3}\[[^\]\n]+\]:/m;
/** HTML blocks that run on across blank lines until their closing mark. */
const LONG_HTML_BLOCK = /^ {0,3}(?:<(?:pre|script|style|textarea)(?:[\s>]|$)|<!--|<\?|<![A-Za-z]|<!\[CDATA\[)/im;

/**
 * Whether rendering the text block by block gives what rendering it whole
 * gives, as far as the text itself tells: no reference definitions and no HTML
 * blocks that span blank lines.
 */
export function rendersAlikeInBlocks(text: string): boolean {
  return !REFERENCE_DEFINITION.test(text) && !LONG_HTML_BLOCK.test(text);
}
