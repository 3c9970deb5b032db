// How the conversation columns apply live frames. Each frame concerns the
// columns whose conversation it names; a conversation shown in two columns
// gets it in both. Frames for conversations no column shows are ignored.
import { progressText, type Frame } from "../core/live/frames";

export type LineRole = "user" | "assistant" | "error" | "system";

export interface ColumnLine {
  role: LineRole;
  text: string;
}

export interface ConversationColumn {
  /** Stable identity of the column in the grid (not the conversation). */
  key: number;
  conversationId: string;
  title: string;
  lines: readonly ColumnLine[];
  draft: string;
  streaming: string;
  progress: string;
  responding: boolean;
  loading: boolean;
}

export const NO_RESPONSE_TEXT = "(no response)";
export const TITLE_LENGTH = 24;

/** The title a column takes from text: white space collapsed, cut to 24 characters and "…". */
export function titleFromText(text: string): string {
  const collapsed = (text ?? "").replace(/\s+/g, " ").trim();
  if (collapsed === "") return "";
  const chars = [...collapsed];
  return chars.length > TITLE_LENGTH ? chars.slice(0, TITLE_LENGTH).join("") + "…" : collapsed;
}

/** The column's title after `text`, which only a column with the default title takes. */
export function automaticTitle(column: Pick<ConversationColumn, "title">, text: string, defaultTitle: string): string {
  if (column.title !== defaultTitle) return column.title;
  return titleFromText(text) || column.title;
}

const str = (value: unknown): string => (typeof value === "string" ? value : "");

/** The change one frame makes to one column, or null when the column is left as it is. */
function change(column: ConversationColumn, frame: Frame, t: (key: string) => string): Partial<ConversationColumn> | null {
  switch (frame.type) {
    case "thinking":
      return { progress: t("progress.thinking") };
    case "progress":
      return { progress: progressText(str(frame.text), t) };
    case "build_progress":
      return { progress: t("progress.build_prefix") + str(frame.text) };
    case "reply_delta":
      return { streaming: column.streaming + str(frame.delta), progress: "" };
    case "reply_clear":
      return { streaming: "" };
    case "turn_status":
      return { responding: frame.running === true };
    case "user_message":
      return {
        responding: true,
        lines: [...column.lines, { role: "user", text: str(frame.text) }],
        progress: t("progress.thinking"),
      };
    case "reply":
    case "reply_broadcast":
      return {
        responding: false,
        progress: "",
        streaming: "",
        lines: [...column.lines, { role: "assistant", text: str(frame.reply) || NO_RESPONSE_TEXT }],
        title: automaticTitle(column, str(frame.text), t("columns.new_conversation")),
      };
    case "thread_message":
      return {
        responding: false,
        progress: "",
        streaming: "",
        lines: [...column.lines, { role: frame.role === "user" ? "user" : "assistant", text: str(frame.text) }],
      };
    case "error":
      return {
        responding: false,
        progress: "",
        streaming: "",
        lines: [...column.lines, { role: "error", text: str(frame.error) }],
      };
    default:
      return null;
  }
}

/**
 * The columns after one frame. Columns the frame does not concern are returned
 * as the same objects, and the list itself is the same when nothing changed.
 */
export function applyConversationFrame(
  columns: readonly ConversationColumn[],
  frame: Frame,
  t: (key: string) => string,
): readonly ConversationColumn[] {
  const id = frame.conversation_id;
  if (typeof id !== "string" || id === "") return columns;
  let changed = false;
  const next = columns.map((column) => {
    if (column.conversationId !== id) return column;
    const patch = change(column, frame, t);
    if (!patch) return column;
    changed = true;
    return { ...column, ...patch };
  });
  return changed ? next : columns;
}

/** A closed channel ends every turn: all columns become usable again. */
export function clearResponding(columns: readonly ConversationColumn[]): readonly ConversationColumn[] {
  if (!columns.some((column) => column.responding)) return columns;
  return columns.map((column) => (column.responding ? { ...column, responding: false } : column));
}
