import { Show } from "solid-js";
import { t } from "../../core/i18n";
import { modal } from "../../core/modal";
import { closeLightbox, lightbox } from "./windowState";

/** An image attachment shown over the whole window; any press or Escape closes it. */
export function Lightbox() {
  return (
    <Show when={lightbox()}>
      {(src) => (
        <div
          class="image-lightbox"
          role="dialog"
          aria-modal="true"
          aria-label={t("lightbox.label")}
          ref={(el) => modal(el, { onEscape: closeLightbox })}
          onClick={closeLightbox}
        >
          <button type="button" class="image-lightbox-close icon-btn" aria-label={t("lightbox.close")} title={t("lightbox.close")}>
            ✕
          </button>
          <img class="image-lightbox-img" src={src()} alt="" draggable={false} />
        </div>
      )}
    </Show>
  );
}
