// Splitting a text around the occurrences of a search query, for marking hits.

export interface TextSegment {
  text: string;
  match: boolean;
}

/**
 * Splits `text` into segments, marking every occurrence of the trimmed query (ignoring case).
 * The query is matched literally; the segments are plain text for the view to render as text nodes.
 */
export function highlightSegments(text: string, query: string): TextSegment[] {
  const q = query.trim().toLowerCase();
  if (text === "") return [];
  if (q === "") return [{ text, match: false }];
  const qLen = q.length;
  const segments: TextSegment[] = [];
  let plainStart = 0;
  let i = 0;
  while (i + qLen <= text.length) {
    if (text.slice(i, i + qLen).toLowerCase() === q) {
      if (i > plainStart) segments.push({ text: text.slice(plainStart, i), match: false });
      segments.push({ text: text.slice(i, i + qLen), match: true });
      i += qLen;
      plainStart = i;
    } else {
      i += 1;
    }
  }
  if (plainStart < text.length) segments.push({ text: text.slice(plainStart), match: false });
  return segments;
}
