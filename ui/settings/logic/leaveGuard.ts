// Unsaved edits in an open section: leaving it through the index, or closing
// the page, asks first.

type DirtyCheck = () => boolean;

const checks = new Set<DirtyCheck>();

/** Registers a section's unsaved-edit check; returns the function that removes it. */
export function guardUnsaved(check: DirtyCheck): () => void {
  checks.add(check);
  return () => checks.delete(check);
}

export function hasUnsavedEdits(): boolean {
  return [...checks].some((check) => check());
}

/** True when the user may leave: nothing unsaved, or the user agrees to drop it. */
export async function mayLeave(ask: () => Promise<boolean>): Promise<boolean> {
  if (!hasUnsavedEdits()) return true;
  return ask();
}
