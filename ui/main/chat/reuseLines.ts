// Reloaded messages mostly repeat what is shown. Keeping the shown line records
// for them lets the list keep their elements instead of building them again
// (a rebuilt answer would reset its artifacts and lose the focus inside it).

import type { ChatLine } from "../../core/stores/chatState";

const sameContent = (a: ChatLine, b: ChatLine) => a.role === b.role && a.text === b.text;

/**
 * `next`, with every line that repeats a shown one replaced by the shown record:
 * by id when the shown line has one, else (lines this window appended from live
 * frames carry none) by role and text, in order.
 */
export function reuseShownLines(shown: readonly ChatLine[], next: readonly ChatLine[]): ChatLine[] {
  const byId = new Map<string, ChatLine>();
  const withoutId: ChatLine[] = [];
  for (const line of shown) {
    if (line.id !== undefined) byId.set(line.id, line);
    else withoutId.push(line);
  }
  let from = 0;
  return next.map((line) => {
    const same = line.id !== undefined ? byId.get(line.id) : undefined;
    if (same) return sameContent(same, line) ? same : line;
    // The next shown line without an id that repeats this one, keeping their order.
    for (let i = from; i < withoutId.length; i++) {
      if (sameContent(withoutId[i]!, line)) {
        from = i + 1;
        return withoutId[i]!;
      }
    }
    return line;
  });
}
