import { Show } from "solid-js";
import { t } from "../core/i18n";
import { alignmentProgress, dismissAlignmentProgress } from "./bootGate";
import type { AlignmentProgress } from "./logic/versionAlignment";
import "./alignment.css";
import { IconButton } from "../core/kit/button";

const TEXT: Record<AlignmentProgress["phase"], string> = {
  updating: "setup.aligning",
  done: "setup.aligned",
  failed: "setup.align_failed",
};

/**
 * A small line at the top of the window while the gateway is restarted to match the
 * application's version, and how that ended. The window stays usable meanwhile.
 */
export function AlignmentStatus() {
  return (
    <Show when={alignmentProgress()}>
      {(progress) => (
        <div class="align-status" classList={{ [`align-${progress().phase}`]: true }} role="status">
          <span class="align-text">{t(TEXT[progress().phase])}</span>
          <span class="align-versions">
            {progress().from} → {progress().to}
          </span>
          <Show when={progress().phase !== "updating"}>
            <IconButton label={t("setup.align_dismiss")} tip
              class="align-dismiss" size="sm"
              onClick={dismissAlignmentProgress}
            >
              ✕
            </IconButton>
          </Show>
        </div>
      )}
    </Show>
  );
}
