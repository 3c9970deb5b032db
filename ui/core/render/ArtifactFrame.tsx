import { createEffect, createMemo, createSignal, createUniqueId, on, onCleanup, Show } from "solid-js";
import { render } from "solid-js/web";
import { LazyDialog } from "../kit/lazyDialog";
import { ARTIFACT_ESCAPE, ARTIFACT_FRAME_URL, artifactDocument } from "./artifacts";
import { heldText } from "./heldText";
import { IconButton } from "../kit/button";

const label = () => heldText("Artifact", "アーティファクト");

/** The artifact each expand button shows, to find the button again when its message was rebuilt. */
const artifactOfButton = new WeakMap<HTMLButtonElement, string>();

/**
 * A sandboxed frame (scripts only: no same origin, so no page, storage or
 * cookies) showing one artifact. Each load of the frame document receives the
 * artifact; a changed artifact reloads the frame.
 */
function SandboxedArtifact(props: { html: string; class: string; title: string; onEscape?: () => void }) {
  let frame!: HTMLIFrameElement;
  const onEscape = props.onEscape;
  if (onEscape) {
    // Escape pressed with the focus inside the frame, passed on by the frame itself.
    const listener = (event: MessageEvent) => {
      if (event.source === frame.contentWindow && event.data === ARTIFACT_ESCAPE) onEscape();
    };
    window.addEventListener("message", listener);
    onCleanup(() => window.removeEventListener("message", listener));
  }
  // Streaming rebuilds the segment around an unchanged artifact: only a new text reloads.
  const html = createMemo(() => props.html);
  createEffect(
    on(
      html,
      () => {
        frame.src = ARTIFACT_FRAME_URL;
      },
      { defer: true },
    ),
  );
  return (
    <iframe
      ref={frame}
      class={props.class}
      sandbox="allow-scripts"
      referrerPolicy="no-referrer"
      src={ARTIFACT_FRAME_URL}
      title={props.title}
      // The frame's origin is opaque, so "*" is the only target it matches.
      onLoad={() => frame.contentWindow?.postMessage(artifactDocument(html()), "*")}
    />
  );
}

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
 * list that rebuilds its rows (a reload) must not close it. The dialog's code
 * loads when the first artifact is expanded.
 */
function ArtifactOverlay() {
  const titleId = createUniqueId();
  const close = () => setExpanded(null);
  return (
    <Show when={expanded()} keyed>
      {(current) => (
        <LazyDialog
          open
          onOpenChange={(open) => open || close()}
          size="large"
          labelledBy={titleId}
          class="skill-view-modal"
          returnFocus={() => expandButtonFor(current)}
        >
          <div class="skill-view-header">
            <h2 class="skill-view-title" id={titleId}>
              {label()}
            </h2>
            <IconButton label={heldText("Close", "閉じる")} class="skill-view-close" size="sm" onClick={close}>
              ✕
            </IconButton>
          </div>
          <SandboxedArtifact class="skill-view-frame" html={current.html} title={label()} onEscape={close} />
        </LazyDialog>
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

/** An agent-made HTML artifact, isolated in a sandboxed frame with its own policy. */
export function ArtifactFrame(props: { html: string }) {
  let button!: HTMLButtonElement;
  return (
    <div class="chat-artifact">
      <div class="chat-artifact-bar">
        <span class="chat-artifact-label">{label()}</span>
        <IconButton
          label={heldText("Expand", "拡大")}
          tip
          class="chat-artifact-expand"
          size="sm"
          ref={(el) => {
            button = el;
            artifactOfButton.set(el, props.html);
          }}
          onClick={() => {
            artifactOfButton.set(button, props.html);
            expand(props.html, button);
          }}
        >
          ↗
        </IconButton>
      </div>
      <SandboxedArtifact class="chat-artifact-frame" html={props.html} title={label()} />
    </div>
  );
}
