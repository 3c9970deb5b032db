// Turns that do not go as planned: an answer cut off by a closed channel and
// its retry, a message that waits for the connection, the line that says the
// channel is away, and a palette message that cannot be sent at once.

import type { ChatLine, InterruptedTurn } from "../../core/stores/chatState";
import type { LiveStatus } from "../../core/live/liveChannel";

/**
 * The text a retry sends again: the question the turn was started with, else
 * the last user line shown (a turn begun elsewhere); null when there is none.
 */
export function retryText(turn: InterruptedTurn | undefined, lines: readonly ChatLine[]): string | null {
  if (!turn) return null;
  const question = turn.question.trim();
  if (question) return question;
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i]!;
    if (line.role === "user") return line.text.trim() || null;
  }
  return null;
}

/**
 * Whether an interrupted turn still stands once the conversation's messages
 * were loaded again: it is over when the loaded lines hold an answer after
 * the question (the agent finished while the channel was away).
 */
export function interruptionStands(turn: InterruptedTurn, lines: readonly ChatLine[]): boolean {
  const question = turn.question.trim();
  let asked = -1;
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i]!;
    if (line.role === "user" && (question === "" || line.text.trim() === question)) {
      asked = i;
      break;
    }
  }
  if (asked < 0) return true;
  return !lines.slice(asked + 1).some((line) => line.role === "assistant" && line.text.trim() !== "");
}

/**
 * The offline line: shown once the channel has gone down, and kept while it
 * tries again ("connecting"), until it is open. The first connection of the
 * page shows nothing.
 */
export function nextOffline(shown: boolean, status: LiveStatus): boolean {
  if (status === "ok") return false;
  if (status === "down") return true;
  return shown;
}

export interface WaitingSend {
  /** The conversation (draft key) whose composer content waits for the connection. */
  waitingFor: string | null;
  shownKey: string;
  status: LiveStatus;
  running: boolean;
  /** The shown conversation's messages are being loaded (a catch-up after reconnecting). */
  loading: boolean;
}

/** A waiting message goes out once the channel is open, its conversation shown and idle, and no load is in flight. */
export function waitingSendDue(w: WaitingSend): boolean {
  return w.waitingFor !== null && w.waitingFor === w.shownKey && w.status === "ok" && !w.running && !w.loading;
}

/**
 * Where an unsent palette text goes: into the composer, after what is
 * already there (a blank line between), never replacing it.
 */
export function keepInComposer(composerText: string, text: string): string {
  const kept = text.trim();
  if (!kept) return composerText;
  const current = composerText.replace(/\s+$/, "");
  if (current === "") return kept;
  if (current.endsWith(kept)) return composerText;
  return `${current}\n\n${kept}`;
}

export interface HandoverCheck {
  socketOpen: boolean;
  /** The conversation the text is sent in has a turn running. */
  running: boolean;
}

/**
 * What becomes of a palette text: sent; kept in the composer to go out when
 * the channel is back (with the not-connected line); or kept in the
 * composer while the conversation's turn runs.
 */
export function handoverAction(c: HandoverCheck): "send" | "waitForConnection" | "keep" {
  if (c.running) return "keep";
  if (!c.socketOpen) return "waitForConnection";
  return "send";
}
