import "./threads.css";
import { Show } from "solid-js";
import { t } from "../../core/i18n";
import { ChannelBadge } from "./ExternalSection";
import { continueExternalThread, externalView } from "./externalThreads";

/** Above the lines while an outside thread is read: where it comes from and "Continue here". */
export function ExternalViewBanner() {
  return (
    <Show when={externalView()}>
      {(viewed) => (
        <div class="external-view-banner">
          <ChannelBadge channel={viewed().channel} />
          <span class="external-view-text">{t("external.viewing")}</span>
          <button type="button" class="external-continue" onClick={() => void continueExternalThread()}>
            {t("external.continue")}
          </button>
        </div>
      )}
    </Show>
  );
}
