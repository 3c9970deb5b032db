// Frames of the live channel. Every frame is one JSON object with a string `type`;
// members the gateway adds beyond these are ignored.

export interface Frame {
  type: string;
  [member: string]: unknown;
}

export interface ThinkingFrame extends Frame {
  type: "thinking";
  conversation_id?: string;
}
export interface ProgressFrame extends Frame {
  type: "progress" | "build_progress";
  conversation_id?: string;
  text?: string;
}
export interface ReplyDeltaFrame extends Frame {
  type: "reply_delta";
  conversation_id?: string;
  delta?: string;
}
export interface ReplyClearFrame extends Frame {
  type: "reply_clear";
  conversation_id?: string;
}
export interface TurnStatusFrame extends Frame {
  type: "turn_status";
  conversation_id: string;
  running?: boolean;
}
export interface UserMessageFrame extends Frame {
  type: "user_message";
  conversation_id: string;
  text?: string;
}
export interface ReplyFrame extends Frame {
  type: "reply" | "reply_broadcast";
  conversation_id?: string;
  reply?: string;
  intent_mode?: string;
  text?: string;
}
export interface ErrorFrame extends Frame {
  type: "error";
  conversation_id?: string;
  error?: string;
}
export interface ThreadMessageFrame extends Frame {
  type: "thread_message";
  conversation_id: string;
  role?: string;
  text?: string;
}
export interface ThreadMetaFrame extends Frame {
  type: "thread_meta";
  thread?: { id?: string; [member: string]: unknown };
}
export interface HalyardStatusFrame extends Frame {
  type: "halyard_status";
  conversation_id: string;
  running?: boolean;
  title?: string;
}
export interface NotificationFrame extends Frame {
  type: "notification";
  title?: string;
  body?: string;
}
export interface TerminalDataFrame extends Frame {
  type: "terminal_data";
  job_id: string;
  data?: string;
  /** Bytes of the job's output before this chunk. */
  offset?: number;
}
export interface TerminalExitFrame extends Frame {
  type: "terminal_exit";
  job_id: string;
  exit_code?: number | null;
  task_id?: string;
  /** Bytes of the job's output in all. */
  end?: number;
}

export interface AgentEvent {
  type?: string;
  task?: { id?: string; status?: string; title?: string; [member: string]: unknown };
  job?: { task_id?: string; [member: string]: unknown };
  previous_task_status?: string;
  project_connection_id?: string;
  mention?: { title?: string; summary?: string; [member: string]: unknown };
  grow_import?: GrowImportEvent;
  [member: string]: unknown;
}
export interface GrowImportEvent {
  job_id?: string;
  status?: string;
  total_chunks?: number;
  done_chunks?: number;
  error?: string;
  [member: string]: unknown;
}
export interface AgentEventFrame extends Frame {
  type: "agent_event";
  event?: AgentEvent;
}

/** A handler receives the parsed frame; the table is keyed by frame type. */
export type FrameHandler = (frame: any) => void;
export type FrameHandlerTable = Partial<Record<string, FrameHandler>>;

/** Parses one text frame; anything that is not a JSON object with a string `type` gives null. */
export function parseFrame(data: unknown): Frame | null {
  if (typeof data !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const type = (value as { type?: unknown }).type;
  return typeof type === "string" ? (value as Frame) : null;
}

/** Turns a progress code into the line shown under the conversation. */
export function progressText(code: string, t: (key: string) => string): string {
  if (code === "thinking") return t("progress.thinking");
  if (code.startsWith("tool:")) return t("progress.tool") + code.slice("tool:".length);
  if (code === "model_failed") return t("progress.model_failed");
  return code;
}

// ---- Outgoing "message" frame ----

export interface OutgoingAttachment {
  dataUrl: string;
  mimeType: string;
  filename: string;
  size: number;
}

export interface MessageFrame {
  type: "message";
  text: string;
  conversation_id: string;
  images?: { dataUrl: string; mimeType: string; filename: string }[];
  files?: { dataUrl: string; mimeType: string; filename: string; size: number }[];
}

export const ATTACHMENT_ONLY_TEXT = "(attachment)";

/**
 * Builds the frame that starts a chat turn. With `attachments` given (the main
 * window always gives a list, possibly empty) images and other files are split
 * into `images` and `files`; without it only text and conversation are sent.
 */
export function buildMessageFrame(
  text: string,
  conversationId: string,
  attachments?: readonly OutgoingAttachment[],
): MessageFrame {
  const trimmed = text.trim();
  const frame: MessageFrame = {
    type: "message",
    text: trimmed || (attachments && attachments.length > 0 ? ATTACHMENT_ONLY_TEXT : ""),
    conversation_id: conversationId,
  };
  if (attachments) {
    frame.images = [];
    frame.files = [];
    for (const a of attachments) {
      const mimeType = a.mimeType || "application/octet-stream";
      const filename = a.filename || "file";
      if (mimeType.startsWith("image/")) frame.images.push({ dataUrl: a.dataUrl, mimeType, filename });
      else frame.files.push({ dataUrl: a.dataUrl, mimeType, filename, size: a.size });
    }
  }
  return frame;
}
