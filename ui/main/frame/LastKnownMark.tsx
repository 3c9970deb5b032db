// The small sign beside lists that are shown from their last known copy
// while the computer cannot be reached, with the time they were read. Once
// the live channel is back the lists on screen are being read afresh.
import { Show } from "solid-js";
import { lastKnownSince } from "../../core/gateway";
import { currentLanguage, t } from "../../core/i18n";
import { lastKnownTimeIn } from "../logic/listTime";
import { liveStatus } from "./mainChannel";

export function LastKnownMark() {
  return (
    <Show when={liveStatus() !== "ok" && lastKnownSince()}>
      {(since) => (
        <span class="last-known-mark">
          {t("offline.last_known")}{" "}
          <time dateTime={new Date(since()).toISOString()}>{lastKnownTimeIn(currentLanguage, since())}</time>
        </span>
      )}
    </Show>
  );
}
