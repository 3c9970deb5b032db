import { t } from "../../core/i18n";

/** What a tab or section will hold, shown until its content exists: never a blank pane. */
export function ComingSoon(props: { textKey: string }) {
  return (
    <div class="coming-soon" role="status">
      <p class="coming-soon-text">{t(props.textKey)}</p>
    </div>
  );
}
