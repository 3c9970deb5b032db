// A page inside an Android web view loses its live channel whenever the app goes
// to the background; coming back, it starts over from a freshly loaded page.

export const ANDROID_RELOAD_KEY = "korvel-android-webview-last-reload";
export const ANDROID_RELOAD_GAP_MS = 3000;

export interface AndroidReloadEnv {
  isAndroidWebView(): boolean;
  isVisible(): boolean;
  now(): number;
  session: { getItem(key: string): string | null; setItem(key: string, value: string): void } | null;
  reload(): void;
}

/** Reloads the page when the rule applies; returns whether it did. */
export function applyAndroidWebViewReload(env: AndroidReloadEnv): boolean {
  if (!env.isAndroidWebView() || !env.isVisible()) return false;
  const now = env.now();
  let last = 0;
  try {
    const stored = Number(env.session?.getItem(ANDROID_RELOAD_KEY) ?? 0);
    last = Number.isFinite(stored) ? stored : 0;
  } catch {
    last = 0;
  }
  if (now - last < ANDROID_RELOAD_GAP_MS) return false;
  try {
    env.session?.setItem(ANDROID_RELOAD_KEY, String(now));
  } catch {
    // The reload goes ahead without the mark.
  }
  env.reload();
  return true;
}
