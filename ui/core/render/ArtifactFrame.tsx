import { createSignal, createUniqueId, Show } from "solid-js";
import { render } from "solid-js/web";
import { modal } from "../modal";
import { artifactDocument } from "./artifacts";
import { heldText } from "./heldText";

const label = () => heldText("Artifact", "アーティファクト");

/** The artifact each expand button shows, to find the button again when its message was rebuilt. */
const artifactOfButton = new WeakMap<HTMLButtonElement, string>();

interface Expanded {
  html: string;
  opener: HTMLButtonElement;
}

const [expanded, setExpanded] = createSignal<Expanded | null>(null);
let overlayMounted = false;

/** The expand button to give the focus back to: the one pressed, or its successor for the same artifact. */
function expandButtonFor(current: Expanded): HTMLButtonElement | null {
  if (current.opener.isConnected) return current.opener;
  const buttons = [...document.querySelectorAll<HTMLButtonElement>(".chat-artifact-expand")];
  return buttons.find((button) => artifactOfButton.get(button) === current.html) ?? null;
}

/**
 * The expanded artifact, mounted once at the top of the document: a message
 * row confines fixed overlays, and a message list that rebuilds its rows
 * (a reload) must not close it.
 */
function ArtifactOverlay() {
  const titleId = createUniqueId();
  const close = () => setExpanded(null);
  return (
    <Show when={expanded()} keyed>
      {(current) => (
        <div
          class="skill-view-overlay"
          onClick={(e) => {
            if (e.target === e.currentTarget) close();
          }}
        >
          <div
            class="skill-view-modal"
            role="dialog"
            aria-modal="true"
            aria-labelledby={titleId}
            ref={(el) => modal(el, { onEscape: close, returnFocus: () => expandButtonFor(current) })}
          >
            <div class="skill-view-header">
              <h2 class="skill-view-title" id={titleId}>
                {label()}
              </h2>
              <button type="button" class="skill-view-close" aria-label={heldText("Close", "閉じる")} onClick={close}>
                ✕
              </button>
            </div>
            <iframe
              class="skill-view-frame"
              sandbox="allow-scripts"
              referrerPolicy="no-referrer"
              srcdoc={artifactDocument(current.html)}
              title={label()}
            />
          </div>
        </div>
      )}
    </Show>
  );
}

function expand(html: string, opener: HTMLButtonElement): void {
  if (!overlayMounted) {
    overlayMounted = true;
    const host = document.createElement("div");
    host.className = "artifact-overlay-host";
    document.body.append(host);
    render(() => <ArtifactOverlay />, host);
  }
  setExpanded({ html, opener });
}

/** Closes an expanded artifact, if any. */
export function closeExpandedArtifact(): void {
  setExpanded(null);
}

/** An agent-made HTML artifact, isolated in a sandboxed frame with its own policy. */
export function ArtifactFrame(props: { html: string }) {
  const doc = () => artifactDocument(props.html);
  let button!: HTMLButtonElement;
  return (
    <div class="chat-artifact">
      <div class="chat-artifact-bar">
        <span class="chat-artifact-label">{label()}</span>
        <button
          type="button"
          class="chat-artifact-expand"
          ref={(el) => {
            button = el;
            artifactOfButton.set(el, props.html);
          }}
          title={heldText("Expand", "拡大")}
          aria-label={heldText("Expand", "拡大")}
          onClick={() => {
            artifactOfButton.set(button, props.html);
            expand(props.html, button);
          }}
        >
          ↗
        </button>
      </div>
      <iframe
        class="chat-artifact-frame"
        sandbox="allow-scripts"
        referrerPolicy="no-referrer"
        srcdoc={doc()}
        title={label()}
      />
    </div>
  );
}
