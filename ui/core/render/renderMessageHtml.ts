import { renderMarkdown } from "./markdown";
import { renderPlainText } from "./plainText";

export type MessageRole = "assistant" | "user" | "error" | "system" | (string & {});

/**
 * HTML for one message text. Assistant texts are Markdown, sanitised; every
 * other role is plain text, escaped, with web addresses linked.
 */
export function renderMessageHtml(text: string, role: MessageRole = "assistant"): string {
  const source = typeof text === "string" ? text : String(text ?? "");
  return role === "assistant" ? renderMarkdown(source) : renderPlainText(source);
}
