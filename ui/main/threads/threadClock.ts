// The thread list's clock, which moves the date groups and relative times on
// every minute. The main window holds it from mount to unmount and the sidebar
// while it is shown; it runs once however many holders there are.

import { createSignal } from "solid-js";
import { THREAD_CLOCK_MS } from "../logic/timing";
import { setExternalExpanded } from "./externalThreads";

const [threadNow, setThreadNow] = createSignal(Date.now());
export { threadNow };

let holders = 0;
let clockTimer: ReturnType<typeof setInterval> | undefined;

/** Moves the clock to now. */
export function tickThreadClock(): void {
  setThreadNow(Date.now());
}

/**
 * Starts the clock unless it already runs and returns the release for this
 * holder. The first holder also collapses the outside-thread section, which
 * starts closed whenever the window mounts.
 */
export function startThreadClock(): () => void {
  holders += 1;
  if (holders === 1) {
    setExternalExpanded(false);
    tickThreadClock();
    clockTimer = setInterval(tickThreadClock, THREAD_CLOCK_MS);
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders -= 1;
    if (holders === 0) {
      clearInterval(clockTimer);
      clockTimer = undefined;
    }
  };
}
