// Chat lines: how gateway messages become lines, line keys, role labels and the turn indicators.

import type { ChatLine, ChatRole } from "../../core/stores/chatState";

export type { ChatLine };
export type LineRole = ChatRole;

/** The shape of a thread message as the gateway returns it. */
export interface MessageLike {
  id: string;
  role: string;
  content: string;
}

export function messageToLine(message: MessageLike): ChatLine {
  const role: LineRole = message.role === "user" || message.role === "assistant" ? message.role : "system";
  return { role, text: message.content, id: message.id };
}

/**
 * Messages in order as lines; blank ones are dropped. A question asked again
 * before it had an answer (Retry after an interrupted turn) shows once: a user
 * line followed directly by the same user line gives way to that one.
 */
export function messagesToLines(messages: readonly MessageLike[]): ChatLine[] {
  const lines = messages.map(messageToLine).filter((line) => line.text.trim() !== "");
  return lines.filter((line, i) => {
    const next = lines[i + 1];
    return !(line.role === "user" && next?.role === "user" && next.text.trim() === line.text.trim());
  });
}

/** The key of the copy and save marks: the id, or "idx-" and the position. */
export function lineKey(line: ChatLine, index: number): string {
  return line.id ?? `idx-${index}`;
}

export function roleLabelKey(role: string): string {
  switch (role) {
    case "user":
      return "role.user";
    case "assistant":
      return "role.assistant";
    case "error":
      return "role.error";
    default:
      return "role.system";
  }
}

/** Position of the first line containing the query (trimmed, ignoring case); -1 for an empty query or no match. */
export function highlightLineIndex(lines: readonly ChatLine[], query: string): number {
  const q = query.trim().toLowerCase();
  if (q === "") return -1;
  return lines.findIndex((line) => line.text.toLowerCase().includes(q));
}

export interface TurnView {
  activeRunning: boolean;
  progress: string;
  streamed: string;
  growStarting: boolean;
}

/** Which of the two turn indicators below the lines are shown. */
export function turnIndicators(v: TurnView): { streamedLine: boolean; progress: boolean } {
  return {
    streamedLine: v.streamed !== "" && v.activeRunning,
    progress: (v.activeRunning || v.progress !== "") && v.streamed === "" && !v.growStarting,
  };
}

/** The text of the Halyard indicator; `runningLabel` is the localised "Halyard running" text. */
export function halyardText(runningLabel: string, title: string): string {
  return title === "" ? runningLabel : `${runningLabel}（${title}）`;
}

/** A whole conversation as text for the clipboard: "<role label>: <text>" blocks separated by an empty line. */
export function conversationText(lines: readonly ChatLine[], roleLabel: (role: LineRole) => string): string {
  return lines.map((line) => `${roleLabel(line.role)}: ${line.text}`).join("\n\n");
}
