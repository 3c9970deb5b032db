// The small sign beside lists that are shown from their last known copy
// while the computer cannot be reached, with the time they were read.
import { Show } from "solid-js";
import { lastKnownSince } from "../../core/gateway";
import { currentLanguage, t } from "../../core/i18n";
import { lastKnownTimeIn } from "../logic/listTime";

export function LastKnownMark() {
  return (
    <Show when={lastKnownSince()}>
      {(since) => (
        <span class="last-known-mark">
          {t("offline.last_known")}{" "}
          <time dateTime={new Date(since()).toISOString()}>{lastKnownTimeIn(currentLanguage, since())}</time>
        </span>
      )}
    </Show>
  );
}
