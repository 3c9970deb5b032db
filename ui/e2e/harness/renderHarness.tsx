// In-page harness for the browser tests and the bench: exposes the real
// renderer and the message view on window.
import { render } from "solid-js/web";
import { loadMarkdownRenderer } from "../../core/render/markdownLoader";
import { MessageBody } from "../../core/render/MessageBody";
import { renderMessageHtml } from "../../core/render/renderMessageHtml";

interface Line {
  text: string;
  role?: string;
}

function mountLines(lines: Line[]): number {
  const host = document.getElementById("out")!;
  host.textContent = "";
  const started = performance.now();
  render(
    () => (
      <>
        {lines.map((line) => (
          <div class="chat-line">
            <MessageBody text={line.text} role={line.role} />
          </div>
        ))}
      </>
    ),
    host,
  );
  return performance.now() - started;
}

// Answers render as Markdown once the renderer has loaded, as in the application.
void loadMarkdownRenderer().then(() => Object.assign(window, { korvelHarness: { renderMessageHtml, mountLines } }));
