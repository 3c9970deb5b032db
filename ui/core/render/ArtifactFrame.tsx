import { createSignal, Show } from "solid-js";
import { artifactDocument } from "./artifacts";
import { heldText } from "./heldText";

/** An agent-made HTML artifact, isolated in a sandboxed frame with its own policy. */
export function ArtifactFrame(props: { html: string }) {
  const [expanded, setExpanded] = createSignal(false);
  const doc = () => artifactDocument(props.html);
  const label = () => heldText("Artifact", "アーティファクト");
  return (
    <div class="chat-artifact">
      <div class="chat-artifact-bar">
        <span class="chat-artifact-label">{label()}</span>
        <button
          type="button"
          class="chat-artifact-expand"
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
      <Show when={expanded()}>
        <div
          class="skill-view-overlay"
          onClick={(e) => {
            if (e.target === e.currentTarget) setExpanded(false);
          }}
        >
          <div class="skill-view-modal" role="dialog" aria-modal="true">
            <div class="skill-view-header">
              <span class="skill-view-title">{label()}</span>
              <button
                type="button"
                class="skill-view-close"
                aria-label={heldText("Close", "閉じる")}
                onClick={() => setExpanded(false)}
              >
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
      </Show>
    </div>
  );
}
