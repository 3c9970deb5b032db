// Reloaded messages mostly repeat what is shown. Keeping the shown line records
// for them lets the list keep their elements instead of building them again.

import type { ChatLine } from "../../core/stores/chatState";

/** `next`, with every line that equals a shown one (same id, role and text) replaced by the shown record. */
export function reuseShownLines(shown: readonly ChatLine[], next: readonly ChatLine[]): ChatLine[] {
  const byId = new Map<string, ChatLine>();
  for (const line of shown) if (line.id !== undefined) byId.set(line.id, line);
  return next.map((line) => {
    const same = line.id !== undefined ? byId.get(line.id) : undefined;
    return same && same.role === line.role && same.text === line.text ? same : line;
  });
}
