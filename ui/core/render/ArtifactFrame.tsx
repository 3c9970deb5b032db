import { createSignal, createUniqueId, Show } from "solid-js";
import { Portal } from "solid-js/web";
import { modal } from "../modal";
import { artifactDocument } from "./artifacts";
import { heldText } from "./heldText";

/** An agent-made HTML artifact, isolated in a sandboxed frame with its own policy. */
export function ArtifactFrame(props: { html: string }) {
  const [expanded, setExpanded] = createSignal(false);
  const doc = () => artifactDocument(props.html);
  const label = () => heldText("Artifact", "アーティファクト");
  const titleId = createUniqueId();
  let expandButton: HTMLButtonElement | undefined;
  const close = () => setExpanded(false);
  return (
    <div class="chat-artifact">
      <div class="chat-artifact-bar">
        <span class="chat-artifact-label">{label()}</span>
        <button
          type="button"
          class="chat-artifact-expand"
          ref={expandButton}
          title={heldText("Expand", "拡大")}
          aria-label={heldText("Expand", "拡大")}
          onClick={() => setExpanded(true)}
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
      {/* The overlay lives at the top of the document: a message row confines fixed overlays. */}
      <Show when={expanded()}>
        <Portal>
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
              ref={(el) => modal(el, { onEscape: close, returnFocus: () => expandButton })}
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
                srcdoc={doc()}
                title={label()}
              />
            </div>
          </div>
        </Portal>
      </Show>
    </div>
  );
}
