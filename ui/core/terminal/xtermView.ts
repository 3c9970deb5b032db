// The xterm.js side of the runner terminal. Loaded on demand: the terminal
// library is large and only the views that show a run need it.
import "@xterm/xterm/css/xterm.css";
import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import { onLiveChannelOpen } from "../live/liveChannel";
import { acknowledgeTerminalOutput, claimTerminalOutput } from "../live/terminalAcks";
import { onThemeChange } from "../theme";
import { resizeTerminal, fetchTerminalSnapshot } from "./api";
import { createSizeReporter } from "./sizeReporter";
import { createTerminalFeed, exitLineText, snapshotTail, type TerminalFeedEvent } from "./terminalFeed";
import { withAdoptedStyles } from "./adoptedStyles";
import { terminalColours, terminalFontFamily } from "./terminalTheme";
import { createWriteBatcher } from "./writeBatcher";

/** Rows kept above the screen. */
const SCROLLBACK = 8000;

/** Waits this long after the last size change before fitting and telling the job. */
export const RESIZE_DEBOUNCE_MS = 120;

export interface XtermViewOptions {
  jobId: string;
  interactive: boolean;
  /** The text inside the dimmed end-of-session line, in the page's language. */
  endedText: string;
  subscribe(listener: (event: TerminalFeedEvent) => void): () => void;
  onInput(data: string): void;
  onExit(exitCode: number | null): void;
}

export function mountXterm(container: HTMLElement, options: XtermViewOptions): () => void {
  const { jobId } = options;
  const term = new Terminal({
    fontSize: 12.5,
    fontFamily: terminalFontFamily(container.ownerDocument.documentElement.dataset.platform === "apple"),
    // Glyphs the face lacks (✔, —) come from a wider fallback and are scaled back into their cell.
    rescaleOverlappingGlyphs: true,
    cursorBlink: true,
    scrollback: SCROLLBACK,
    theme: terminalColours(),
    disableStdin: !options.interactive,
  });
  const fit = new FitAddon();
  term.loadAddon(fit);
  const styles = withAdoptedStyles(container.ownerDocument, () => term.open(container));

  let disposed = false;
  // A hidden terminal (no size: a collapsed panel, a background tab of the
  // view) parses nothing; its output waits until it is shown again.
  let shown = true;
  const batcher = createWriteBatcher(
    {
      write: (data, done) => {
        if (!disposed) term.write(data, done);
      },
    },
    { shown: () => shown },
  );
  // Output is acknowledged to the gateway once parsed: a terminal that falls
  // behind (or a hidden page, which draws no frames) holds its job's output back.
  const releaseClaim = claimTerminalOutput(jobId);
  const feed = createTerminalFeed({
    jobId,
    screen: {
      write: (data, end) =>
        batcher.push(data, end === undefined ? undefined : () => acknowledgeTerminalOutput(jobId, end)),
      // The reset travels in the output stream, after what the terminal already took.
      reset: () => {
        batcher.clear();
        batcher.push("\u001bc");
      },
    },
    fetchSnapshot: async (id) => {
      const snapshot = await fetchTerminalSnapshot(id);
      return { ...snapshot, buffer: snapshotTail(snapshot.buffer, SCROLLBACK + term.rows) };
    },
    exitLine: (code) => exitLineText(options.endedText, code),
    onExit: options.onExit,
  });

  // Size: fit to the container and tell the job, once per settled change.
  const size = createSizeReporter({
    measure: () => {
      // A hidden container (or one not laid out) has no size to give.
      if (!container.isConnected || container.clientWidth === 0 || container.clientHeight === 0) return null;
      return fit.proposeDimensions() ?? null;
    },
    fit: () => fit.fit(),
    send: ({ cols, rows }) => void resizeTerminal(jobId, cols, rows).catch(() => {}),
    debounceMs: RESIZE_DEBOUNCE_MS,
  });
  size.now();
  const observer =
    typeof ResizeObserver === "function"
      ? new ResizeObserver((entries) => {
          const box = entries[entries.length - 1]?.contentRect;
          const wasShown = shown;
          shown = !box || (box.width > 0 && box.height > 0);
          if (shown && !wasShown) batcher.resume();
          size.changed();
        })
      : null;
  observer?.observe(container);

  // Theme: recolour in place once the new style applies, whatever changed the
  // root's theme attribute (a pick here, the OS scheme, another device).
  let themeFrame: number | null = null;
  const recolour = () => {
    if (themeFrame !== null) cancelAnimationFrame(themeFrame);
    themeFrame = requestAnimationFrame(() => {
      themeFrame = null;
      if (!disposed) term.options.theme = terminalColours();
    });
  };
  const stopThemeListener = onThemeChange(recolour);
  const themeAttribute = typeof MutationObserver === "function" ? new MutationObserver(recolour) : null;
  themeAttribute?.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  const stopTheme = () => {
    stopThemeListener();
    themeAttribute?.disconnect();
  };

  const input = options.interactive ? term.onData((data) => options.onInput(data)) : null;
  const stopEvents = options.subscribe((event) => feed.receive(event));
  const stopOpen = onLiveChannelOpen(() => void feed.resync());
  void feed.start();

  return () => {
    disposed = true;
    stopTheme();
    if (themeFrame !== null) cancelAnimationFrame(themeFrame);
    observer?.disconnect();
    size.dispose();
    releaseClaim();
    stopEvents();
    stopOpen();
    input?.dispose();
    feed.dispose();
    batcher.dispose();
    term.dispose();
    styles.release();
  };
}
