import { Show, createSignal, onCleanup, onMount } from "solid-js";
import { MINIMISED_INSTEAD_EVENT, listenEvent, shellStatus } from "../../core/bridge";
import { t } from "../../core/i18n";
import "../../setup/alignment.css";
import { IconButton } from "../../core/kit/button";

const DISMISSED_KEY = "korvel.no-tray-notice-dismissed";

function dismissedBefore(): boolean {
  try {
    return localStorage.getItem(DISMISSED_KEY) === "1";
  } catch {
    return false;
  }
}

/**
 * On a desktop without a tray, closing the window minimises it; a line says
 * so once, until dismissed.
 */
export function NoTrayNotice() {
  const [shown, setShown] = createSignal(false);
  const show = () => {
    if (!dismissedBefore()) setShown(true);
  };
  onMount(() => {
    void shellStatus().then((status) => {
      if (status && !status.tray) show();
    });
  });
  onCleanup(listenEvent(MINIMISED_INSTEAD_EVENT, show));
  function dismiss() {
    setShown(false);
    try {
      localStorage.setItem(DISMISSED_KEY, "1");
    } catch {
      // shown again next time, nothing worse
    }
  }
  return (
    <Show when={shown()}>
      <div class="align-status no-tray-notice" role="status">
        <span class="align-text">{t("shortcuts.no_tray")}</span>
        <IconButton label={t("shortcuts.no_tray_dismiss")} tip class="align-dismiss" size="sm" onClick={dismiss}>
          ✕
        </IconButton>
      </div>
    </Show>
  );
}
