import { Show } from "solid-js";
import { closeLightbox, lightbox, toast } from "./windowState";

/** The single toast pill at the bottom centre. */
export function Toast() {
  return (
    <Show when={toast()}>
      {(text) => (
        <div class="mini-toast" role="status" aria-live="polite">
          {text()}
        </div>
      )}
    </Show>
  );
}

/** An image attachment shown over the whole window; any press closes it. */
export function Lightbox() {
  return (
    <Show when={lightbox()}>
      {(src) => (
        <div class="image-lightbox" onClick={closeLightbox}>
          <img class="image-lightbox-img" src={src()} alt="" draggable={false} />
        </div>
      )}
    </Show>
  );
}
