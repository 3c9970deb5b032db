import type { LiveStatus } from "./liveChannel";

export interface StatusPill {
  status: Exclude<LiveStatus, "ok">;
  text: string;
  tooltip: string;
}

/** What the chat header's status pill shows; nothing while the channel is up. */
export function statusPill(status: LiveStatus, errorText: string, t: (key: string) => string): StatusPill | null {
  if (status === "ok") return null;
  const text = t(status === "connecting" ? "status.connecting" : "status.down");
  return { status, text, tooltip: errorText ? `${text} (${errorText})` : text };
}
