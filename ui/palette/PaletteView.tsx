import { t } from "../core/i18n";

/** The quick palette window: a single input for now. */
export function PaletteView() {
  return (
    <div class="palette-view">
      <input class="palette-input" type="text" placeholder={t("palette.placeholder")} />
    </div>
  );
}
