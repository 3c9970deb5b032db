import { Show } from "solid-js";
import { t } from "../../core/i18n";
import { LazyDialog } from "../../core/kit/lazyDialog";
import { closeLightbox, lightbox } from "./windowState";

/** An image attachment shown over the whole window; any press or Escape closes it. */
export function Lightbox() {
  return (
    <Show when={lightbox()}>
      {(src) => (
        <LazyDialog
          open
          onOpenChange={(open) => open || closeLightbox()}
          size="picture"
          title={t("lightbox.label")}
          hideTitle
          class="image-lightbox"
          onClick={closeLightbox}
        >
          <button type="button" class="image-lightbox-close icon-btn" aria-label={t("lightbox.close")} title={t("lightbox.close")}>
            ✕
          </button>
          <img class="image-lightbox-img" src={src()} alt="" draggable={false} />
        </LazyDialog>
      )}
    </Show>
  );
}
