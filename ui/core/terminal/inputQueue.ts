// Typed input goes to the job one piece at a time, in order: a piece is sent
// only after the one before it was accepted. When a send fails, that piece and
// everything typed after it are held (not sent out of order, not lost) until
// the user retries or discards them.
import { createSignal, type Accessor } from "solid-js";

export interface InputQueue {
  push(data: string): void;
  /** The failure that holds the queue, or "" while input flows. */
  failure: Accessor<string>;
  /** Characters held back by the failure. */
  heldCount: Accessor<number>;
  retry(): void;
  discard(): void;
  dispose(): void;
}

export function createInputQueue(sendPiece: (data: string) => Promise<unknown>): InputQueue {
  const [failure, setFailure] = createSignal("");
  const [heldCount, setHeldCount] = createSignal(0);
  let pieces: string[] = [];
  let sending = false;
  let disposed = false;

  const held = () => pieces.reduce((sum, piece) => sum + piece.length, 0);

  async function pump(): Promise<void> {
    if (sending || disposed) return;
    sending = true;
    try {
      while (pieces.length > 0 && !disposed && failure() === "") {
        try {
          await sendPiece(pieces[0]);
          pieces.shift();
        } catch (err) {
          if (disposed) return;
          setFailure((err instanceof Error && err.message) || String(err) || "send failed");
          setHeldCount(held());
        }
      }
    } finally {
      sending = false;
    }
  }

  return {
    push(data) {
      if (disposed || data === "") return;
      pieces.push(data);
      if (failure() !== "") setHeldCount(held());
      else void pump();
    },
    failure,
    heldCount,
    retry() {
      if (disposed) return;
      setFailure("");
      setHeldCount(0);
      void pump();
    },
    discard() {
      pieces = [];
      setFailure("");
      setHeldCount(0);
    },
    dispose() {
      disposed = true;
      pieces = [];
    },
  };
}
