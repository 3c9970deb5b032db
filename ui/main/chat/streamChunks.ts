// Splits a streamed answer into blocks so that only the block still growing is
// rendered again when more text arrives. A block ends at a blank line outside a
// code fence, once the next line starts at the left margin (an indented line
// may still belong to a list item above). Finished blocks never change.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

export interface StreamSplitter {
  /** The blocks of the text so far; finished blocks keep their identity between calls. */
  split(text: string): readonly string[];
}

export function createStreamSplitter(): StreamSplitter {
  let seen = "";
  let closed: string[] = [];
  let blockStart = 0; // start of the growing block
  let scanned = 0; // start of the first line not examined yet
  let fence: string | null = null; // the marker of the open code fence
  let blankAt = -1; // end of a blank line that may end the block

  function reset(): void {
    seen = "";
    closed = [];
    blockStart = 0;
    scanned = 0;
    fence = null;
    blankAt = -1;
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
      if (blankAt >= 0 && !/^\s/.test(line)) {
        const block = text.slice(blockStart, lineStart);
        if (block.trim() !== "") closed.push(block);
        blockStart = lineStart;
      }
      blankAt = -1;
      const m = FENCE.exec(line);
      if (m) fence = m[1];
    }
    // The line still arriving decides as soon as its first character is known.
    if (fence === null && blankAt >= 0 && scanned < text.length && !/^\s/.test(text[scanned])) {
      const block = text.slice(blockStart, scanned);
      if (block.trim() !== "") closed.push(block);
      blockStart = scanned;
      blankAt = -1;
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
  };
}
