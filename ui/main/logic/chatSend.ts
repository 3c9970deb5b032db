// Sending a chat message: what is appended, what is remembered and which frame goes out.

import type { LocalThread } from "../../core/stores/chatState";
import type { ChatLine } from "./chatLines";
import { buildMessageFrame, type MessageFrame } from "../../core/live/frames";

export { buildMessageFrame, type MessageFrame };

export type { LocalThread };

export interface Attachment {
  id: string;
  filename: string;
  mimeType: string;
  dataUrl: string;
  size: number;
}

/** The members of a thread record the chat reads and keeps up to date. */
export type ThreadMeta = {
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
  message_count: number;
  tags?: string[];
};

export interface ChatSendState<T extends ThreadMeta = ThreadMeta> {
  activeId: string;
  /** Id made by the last new-thread action while nothing has been sent in it. */
  freshId: string | null;
  lines: readonly ChatLine[];
  running: ReadonlySet<string>;
  progress: string;
  composerText: string;
  attachments: readonly Attachment[];
  /** The gateway's thread list, newest first. */
  threads: readonly T[];
  /** Conversations started here that the gateway's thread list does not hold yet. */
  localThreads: ReadonlyMap<string, LocalThread>;
}

export { ATTACHMENT_ONLY_TEXT } from "../../core/live/frames";
const TITLE_MAX_CHARS = 40;

export function isImageAttachment(a: { mimeType: string }): boolean {
  return a.mimeType.startsWith("image/");
}

/** Title of a local thread: white space collapsed, trimmed, at most 40 characters and "…". */
export function messageTitle(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  const chars = Array.from(collapsed);
  return chars.length > TITLE_MAX_CHARS ? `${chars.slice(0, TITLE_MAX_CHARS).join("")}…` : collapsed;
}

/** The user line shown for a message: the text, an empty line, then one "📎 name" line per attachment. */
export function userLineText(text: string, attachments: readonly Attachment[]): string {
  if (attachments.length === 0) return text;
  const parts = text === "" ? [] : [text, ""];
  for (const a of attachments) parts.push(`📎 ${a.filename}`);
  return parts.join("\n");
}

export type SendCheck =
  | { kind: "ignore" }
  | { kind: "gatewayDown" }
  | { kind: "go"; text: string; attachments: Attachment[] };

/** The checks made before anything changes. */
export function checkSend(state: ChatSendState<ThreadMeta>, text: string, socketOpen: boolean): SendCheck {
  const v = text.trim();
  const attachments = state.attachments;
  if ((v === "" && attachments.length === 0) || state.running.has(state.activeId)) return { kind: "ignore" };
  if (!socketOpen) return { kind: "gatewayDown" };
  return { kind: "go", text: v, attachments: [...attachments] };
}

/** Appends an error line; the composer keeps its text and attachments. */
export function appendErrorLine<S extends ChatSendState<ThreadMeta>>(state: S, message: string): S {
  return { ...state, lines: [...state.lines, { role: "error", text: message }] };
}

function byUpdatedNewestFirst(a: ThreadMeta, b: ThreadMeta): number {
  return a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0;
}

/** Records that conversation `id` was just written to, in the gateway's list or in the local cache. */
export function touchThread<T extends ThreadMeta>(
  state: ChatSendState<T>,
  id: string,
  lines: readonly ChatLine[],
  title: string,
  now: string,
): Pick<ChatSendState<T>, "threads" | "localThreads" | "freshId"> {
  if (state.threads.some((t) => t.id === id)) {
    const threads = state.threads.map((t) => (t.id === id ? { ...t, updated_at: now } : t)).sort(byUpdatedNewestFirst);
    return { threads, localThreads: state.localThreads, freshId: state.freshId };
  }
  const existing = state.localThreads.get(id);
  const meta: LocalThread["meta"] = {
    ...existing?.meta,
    id,
    title: title || id,
    created_at: existing?.meta.created_at ?? now,
    updated_at: now,
    message_count: lines.length,
  };
  const localThreads = new Map(state.localThreads);
  localThreads.set(id, { meta, lines: [...lines] });
  return { threads: state.threads, localThreads, freshId: state.freshId === id ? null : state.freshId };
}

export interface SendEnv {
  socketOpen: boolean;
  /** Current time as an ISO 8601 text. */
  now: string;
  /** Localised texts of the progress line and of the not-connected error. */
  texts: { sending: string; gatewayDown: string };
  /** The conversation to send in; defaults to the active one (differs after importing an outside thread). */
  conversationId?: string;
  /**
   * The question of an interrupted turn asked again: when it is the last line
   * shown it stays the one line of it, instead of standing there twice.
   */
  again?: boolean;
}

export type SendOutcome<T extends ThreadMeta = ThreadMeta> =
  | { kind: "ignored"; state: ChatSendState<T> }
  | { kind: "gatewayDown"; state: ChatSendState<T> }
  | { kind: "sent"; state: ChatSendState<T>; frame: MessageFrame };

/**
 * The send step as a reducer. When a thread from another channel is being viewed the caller
 * runs `checkSend` first, imports the thread, and then calls this with the returned id.
 * Both non-ignored outcomes ask the view to scroll to the bottom.
 */
export function sendChat<T extends ThreadMeta>(state: ChatSendState<T>, text: string, env: SendEnv): SendOutcome<T> {
  const check = checkSend(state, text, env.socketOpen);
  if (check.kind === "ignore") return { kind: "ignored", state };
  if (check.kind === "gatewayDown") return { kind: "gatewayDown", state: appendErrorLine(state, env.texts.gatewayDown) };

  const c = env.conversationId ?? state.activeId;
  const running = new Set(state.running);
  running.add(c);
  const userLine: ChatLine = { role: "user", text: userLineText(check.text, check.attachments) };
  const last = state.lines[state.lines.length - 1];
  const askedAgain = env.again === true && last?.role === "user" && last.text.trim() === userLine.text.trim();
  const lines: ChatLine[] = askedAgain ? [...state.lines] : [...state.lines, userLine];
  const touched = touchThread(state, c, lines, messageTitle(check.text), env.now);
  return {
    kind: "sent",
    state: {
      ...state,
      ...touched,
      activeId: c,
      running,
      progress: env.texts.sending,
      lines,
      composerText: "",
      attachments: [],
    },
    frame: buildMessageFrame(check.text, c, check.attachments),
  };
}
