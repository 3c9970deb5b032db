// The outside threads' list and the one being read: plain state the thread
// list and the outside-thread actions both read.
import { createSignal } from "solid-js";
import { listExternalThreads, type ExternalThread } from "../../core/api";

const [externalThreads, setExternalThreads] = createSignal<readonly ExternalThread[]>([]);
const [externalExpanded, setExternalExpanded] = createSignal(false);
const [externalView, setExternalView] = createSignal<ExternalThread | null>(null);

export { externalThreads, externalExpanded, setExternalExpanded, externalView, setExternalView };

export function sameExternal(a: ExternalThread | null, b: ExternalThread | null): boolean {
  return a !== null && b !== null && a.channel === b.channel && a.id === b.id;
}

/** Reloads the list; a failure keeps the last one. */
export async function reloadExternalThreads(): Promise<void> {
  try {
    setExternalThreads(await listExternalThreads());
  } catch {
    // keep the last list
  }
}

export function leaveExternalView(): void {
  setExternalView(null);
}
