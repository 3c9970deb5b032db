export type MessageSegment = { kind: "markdown"; text: string } | { kind: "artifact"; html: string };

const ARTIFACT_BLOCK = /```artifact[^\n]*\n([\s\S]*?)```/g;

/** Splits an assistant text into Markdown runs and embedded HTML artifacts. */
export function splitArtifacts(text: string): MessageSegment[] {
  const segments: MessageSegment[] = [];
  const pushMarkdown = (chunk: string) => {
    if (chunk.trim() !== "") segments.push({ kind: "markdown", text: chunk });
  };
  let last = 0;
  let found = false;
  for (const match of text.matchAll(ARTIFACT_BLOCK)) {
    found = true;
    const start = match.index ?? 0;
    pushMarkdown(text.slice(last, start));
    segments.push({ kind: "artifact", html: match[1] });
    last = start + match[0].length;
  }
  if (!found) return [{ kind: "markdown", text }];
  pushMarkdown(text.slice(last));
  return segments;
}

/**
 * The interface's own document for artifact frames (ui/public/artifact.html).
 * A document written into a frame directly (srcdoc, blob: or data:) would
 * inherit the page's policy, which does not let inline scripts run; this one
 * is loaded from its own address, carries the artifact's policy and receives
 * the artifact's document by message once it has loaded.
 */
export const ARTIFACT_FRAME_URL = "artifact.html";

const ARTIFACT_CSP =
  "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'; font-src data:;";

const ARTIFACT_BASE_STYLE = `
:root {
  --vw-bg: #ffffff; --vw-surface: #f6f7f9; --vw-fg: #1b1d22; --vw-muted: #6b7280;
  --vw-accent: #2f6df6; --vw-border: #e6e8ec;
  --vw-font: system-ui, -apple-system, 'Hiragino Sans', 'Noto Sans JP', sans-serif;
}
@media (prefers-color-scheme: dark) {
  :root {
    --vw-bg: #1e1e1e; --vw-surface: #252526; --vw-fg: #d4d4d4; --vw-muted: #9aa0a6;
    --vw-accent: #4c8bf5; --vw-border: #3c3c3c;
  }
}
*, *::before, *::after { box-sizing: border-box; }
html, body { margin: 0; }
body {
  background: var(--vw-bg); color: var(--vw-fg); font-family: var(--vw-font);
  font-size: 14px; line-height: 1.6; padding: 16px;
}`;

/** What an artifact frame posts to the page when Escape is pressed inside it. */
export const ARTIFACT_ESCAPE = "korvel-artifact:escape";

// Keys pressed inside the frame never reach the page: Escape is passed on,
// so a dialog showing the artifact still closes with it. (Any script in the
// frame can post the same message; all it can do is close that dialog.)
const ARTIFACT_KEYS_SCRIPT =
  'addEventListener("keydown",function(e){if(e.key==="Escape")parent.postMessage(' +
  `"${ARTIFACT_ESCAPE}","*")},true);`;

/** The self-contained document shown inside an artifact frame. */
export function artifactDocument(html: string): string {
  return (
    "<!DOCTYPE html><html><head>" +
    '<meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${ARTIFACT_CSP}">` +
    `<style>${ARTIFACT_BASE_STYLE}</style>` +
    `<script>${ARTIFACT_KEYS_SCRIPT}</script>` +
    `</head><body>${html}</body></html>`
  );
}
