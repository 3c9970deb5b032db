// Unsaved edits in an open section: leaving it through the index, or closing
// the page, asks first.

export interface UnsavedGuard {
  dirty(): boolean;
  /** Drops the unsaved edits once the user agreed to leave without them. */
  discard(): void;
}

const guards = new Set<UnsavedGuard>();

/** Registers a section's unsaved edits; returns the function that removes the guard. */
export function guardUnsaved(guard: UnsavedGuard): () => void {
  guards.add(guard);
  return () => guards.delete(guard);
}

export function hasUnsavedEdits(): boolean {
  return [...guards].some((guard) => guard.dirty());
}

/** True when the user may leave: nothing unsaved, or the user agrees to drop it (it is dropped then). */
export async function mayLeave(ask: () => Promise<boolean>): Promise<boolean> {
  if (!hasUnsavedEdits()) return true;
  if (!(await ask())) return false;
  for (const guard of guards) guard.discard();
  return true;
}
