// Live output and the snapshot overlap: a chunk broadcast just before the
// snapshot was taken is in both. Offsets count bytes of the job's output in
// UTF-8, so the covered part of a chunk is measured in UTF-8 bytes too.

/** The number of bytes `text` takes in UTF-8 (a lone surrogate counts as the 3-byte replacement character). */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** Index of the first character of `text` that starts at or after `skip` UTF-8 bytes. */
function indexAfterBytes(text: string, skip: number): number {
  let bytes = 0;
  let i = 0;
  while (i < text.length && bytes < skip) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
    i++;
  }
  return i;
}

/**
 * The part of a live chunk that the terminal does not show yet. `offset` is the
 * byte position of the chunk in the job's output; `coveredEnd` is where the
 * snapshot written to the terminal ended. Without either the whole chunk is new.
 * A chunk that starts inside the covered range is cut at the first character
 * past it (a character split by the range's end is not written twice).
 */
export function uncoveredPart(data: string, offset: number | undefined, coveredEnd: number | null): string {
  if (coveredEnd === null || typeof offset !== "number" || !Number.isFinite(offset)) return data;
  if (offset >= coveredEnd) return data;
  const skip = coveredEnd - offset;
  if (utf8Length(data) <= skip) return "";
  return data.slice(indexAfterBytes(data, skip));
}
