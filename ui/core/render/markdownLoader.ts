// Markdown rendering (marked and the sanitiser) is the largest part of the
// interface's code, and screens such as the first-run ones never need it, so it
// loads on its own. Until it is there an answer shows its text, escaped; the
// views render again once it has loaded.
//
// A load that fails (the gateway serving the page was restarting, the network
// dropped) is not kept: the next render, or the next reconnect, asks again.
import { createSignal } from "solid-js";
import type { MessageRole } from "./renderMessageHtml";
import { renderPlainText } from "./plainText";

type Render = (text: string) => string;

export interface MarkdownLoader {
  /** Starts loading the renderer unless it is loaded or loading; resolves whether it is ready. Never rejects. */
  load(): Promise<boolean>;
  /** HTML for a message text, read reactively: nothing for an answer while the renderer is missing. */
  html(text: string, role?: MessageRole): string | null;
}

export function createMarkdownLoader(importRenderer: () => Promise<{ renderMarkdown: Render }>): MarkdownLoader {
  const [markdown, setMarkdown] = createSignal<Render | null>(null);
  let loading: Promise<boolean> | null = null;

  function load(): Promise<boolean> {
    if (markdown()) return Promise.resolve(true);
    loading ??= importRenderer().then(
      (module) => {
        setMarkdown(() => module.renderMarkdown);
        return true;
      },
      () => {
        loading = null; // the next call tries again
        return false;
      },
    );
    return loading;
  }

  function html(text: string, role: MessageRole = "assistant"): string | null {
    // A segment being swapped out may briefly hand over no text.
    const source = typeof text === "string" ? text : String(text ?? "");
    if (role !== "assistant") return renderPlainText(source);
    const render = markdown();
    if (render) return render(source);
    void load();
    return null;
  }

  return { load, html };
}

const pageLoader = createMarkdownLoader(() => import("./markdown"));

/** Starts loading the Markdown renderer; resolves whether it is ready (a failed load is tried again later). */
export function loadMarkdownRenderer(): Promise<boolean> {
  return pageLoader.load();
}

/**
 * HTML for a message text, as `renderMessageHtml` gives it, read reactively:
 * nothing for an answer while the Markdown renderer is still loading.
 */
export function messageHtml(text: string, role: MessageRole = "assistant"): string | null {
  return pageLoader.html(text, role);
}
