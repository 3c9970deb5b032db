// The seams through which the tabs' own lists and panels plug into the frame:
// each feature module provides the reloads and first-item lookups it owns when
// it is loaded. A hook that is not provided is skipped.

export interface FrameHooks {
  /** To-do list (the to-do tab). */
  reloadTodos(): unknown;
  /** Memo list (memo mode of the Memos tab). */
  reloadMemos(): unknown;
  /** Log entries and reviews (log mode of the Memos tab). */
  reloadDiary(): unknown;
  /** Project list (the Projects tab). */
  reloadProjects(): unknown;
  /** Data of the skills page (settings section "skills"). */
  reloadSkillsPage(): unknown;
  /** File name of the first memo of the (filtered) memo list, or null. */
  firstMemo(): string | null | undefined;
  /** Selects the newest log date. */
  selectNewestLogDate(): unknown;
  /** Id of the first project of the list, or null. */
  firstProject(): string | null | undefined;
  /** Loads the to-do focus note at start-up. */
  loadFocusNote(): unknown;
  /** Writes a pending focus note when the view goes away. */
  flushFocusNote(): unknown;
  /** Hands a grow-import progress event to the grow store. */
  handleGrowImport(event: unknown): unknown;
}

const provided: Partial<FrameHooks> = {};

/** Provides (or replaces) some hooks; returns the function that removes them again. */
export function provideFrameHooks(hooks: Partial<FrameHooks>): () => void {
  Object.assign(provided, hooks);
  return () => {
    for (const name of Object.keys(hooks) as (keyof FrameHooks)[]) {
      if (provided[name] === hooks[name]) delete provided[name];
    }
  };
}

/** Calls a hook when it is provided; its failure (thrown or rejected) is swallowed. */
export async function callHook<K extends keyof FrameHooks>(
  name: K,
  ...args: Parameters<FrameHooks[K]>
): Promise<Awaited<ReturnType<FrameHooks[K]>> | undefined> {
  const hook = provided[name] as ((...a: Parameters<FrameHooks[K]>) => ReturnType<FrameHooks[K]>) | undefined;
  if (!hook) return undefined;
  try {
    return (await hook(...args)) as Awaited<ReturnType<FrameHooks[K]>>;
  } catch {
    return undefined;
  }
}
