// One save at a time. A save asked for while one runs is not dropped: it runs
// once the running one has finished (several such requests share that one
// follow-up), and it saves the text as it is then, so an edit typed during a
// slow save is saved after it and saves never overtake one another.

export interface SaveQueue<R> {
  /** Resolves with the result of a save that started after this call (or the one that starts now). */
  request(): Promise<R>;
  /** Whether a save is under way. */
  busy(): boolean;
}

export function createSaveQueue<R>(save: () => Promise<R>): SaveQueue<R> {
  let running: Promise<R> | null = null;
  let queued: Promise<R> | null = null;

  function start(): Promise<R> {
    const run: Promise<R> = Promise.resolve()
      .then(save)
      .finally(() => {
        if (running === run) running = null;
      });
    running = run;
    return run;
  }

  return {
    request() {
      if (!running) return start();
      queued ??= running
        .catch(() => undefined)
        .then(() => {
          queued = null;
          return start();
        });
      return queued;
    },
    busy: () => running !== null,
  };
}
