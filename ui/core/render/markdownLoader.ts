// Markdown rendering (marked and the sanitiser) is the largest part of the
// interface's code, and screens such as the first-run ones never need it, so it
// loads on its own. Until it is there an answer shows its text, escaped; the
// views render again once it has loaded.
import { createSignal } from "solid-js";
import type { MessageRole } from "./renderMessageHtml";
import { renderPlainText } from "./plainText";

type Render = (text: string) => string;

const [markdown, setMarkdown] = createSignal<Render | null>(null);
let loading: Promise<void> | null = null;

/** Starts loading the Markdown renderer (once); resolves when it is ready. */
export function loadMarkdownRenderer(): Promise<void> {
  loading ??= import("./markdown").then((module) => {
    setMarkdown(() => module.renderMarkdown);
  });
  return loading;
}

/**
 * HTML for a message text, as `renderMessageHtml` gives it, read reactively:
 * nothing for an answer while the Markdown renderer is still loading.
 */
export function messageHtml(text: string, role: MessageRole = "assistant"): string | null {
  // A segment being swapped out may briefly hand over no text.
  const source = typeof text === "string" ? text : String(text ?? "");
  if (role !== "assistant") return renderPlainText(source);
  const render = markdown();
  if (render) return render(source);
  void loadMarkdownRenderer();
  return null;
}
