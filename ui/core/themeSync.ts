import { applyThemeFromSettings, isThemePreference } from "./theme";

export const THEME_SYNC_INTERVAL_MS = 15_000;

/**
 * Keeps the theme in step with the preference stored by the gateway: now, on
 * window focus, when the page becomes visible and every 15 s while it is shown.
 * Failures are ignored; the next round simply tries again.
 */
export function startThemeSync(readPreference: () => Promise<unknown>): () => void {
  const sync = () => {
    let pending: Promise<unknown>;
    try {
      pending = readPreference();
    } catch {
      return;
    }
    Promise.resolve(pending)
      .then((value) => {
        if (isThemePreference(value)) applyThemeFromSettings(value);
      })
      .catch(() => {});
  };
  const onVisibility = () => {
    if (document.visibilityState === "visible") sync();
  };
  const timer = setInterval(() => {
    if (document.visibilityState !== "hidden") sync();
  }, THEME_SYNC_INTERVAL_MS);
  window.addEventListener("focus", sync);
  document.addEventListener("visibilitychange", onVisibility);
  sync();
  return () => {
    clearInterval(timer);
    window.removeEventListener("focus", sync);
    document.removeEventListener("visibilitychange", onVisibility);
  };
}
