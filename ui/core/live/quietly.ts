/** Runs a fire-and-forget step; a throw or a rejected promise is swallowed. */
export function quietly(run: () => unknown): void {
  try {
    const result = run();
    if (result && typeof (result as Promise<unknown>).then === "function") {
      (result as Promise<unknown>).then(undefined, () => undefined);
    }
  } catch {
    // Refreshes and signals triggered by frames ignore their errors.
  }
}
