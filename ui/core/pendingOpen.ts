export type PendingOpen =
  | { kind: "agentTask"; id: string }
  | { kind: "thread"; id: string }
  | { kind: "file"; path: string };

let pending: PendingOpen | null = null;

/** Hands an item to the main window of this page and brings the main window up. */
export function requestOpenInMain(request: PendingOpen): void {
  pending = request;
  location.hash = "";
}

/** The item handed over by a column view, once. */
export function takePendingOpen(): PendingOpen | null {
  const request = pending;
  pending = null;
  return request;
}
