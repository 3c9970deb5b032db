// Android web views coming back from the background start from a freshly loaded page.

import { ANDROID_RELOAD_GUARD_MS } from "./timing";

export const ANDROID_RELOAD_STORAGE_KEY = "korvel-android-webview-last-reload";

export interface SessionStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface AndroidReloadInput {
  isAndroidWebView: boolean;
  visible: boolean;
  now: number;
  storage: SessionStore | null | undefined;
}

/**
 * Decides whether the page must reload now; when it must, the time is recorded
 * first so that the reload itself does not cause a second one. A storage failure
 * does not prevent the reload.
 */
export function androidReloadDue({ isAndroidWebView, visible, now, storage }: AndroidReloadInput): boolean {
  if (!isAndroidWebView || !visible) return false;
  let last = 0;
  try {
    const raw = storage?.getItem(ANDROID_RELOAD_STORAGE_KEY);
    const parsed = raw == null ? 0 : Number(raw);
    last = Number.isFinite(parsed) ? parsed : 0;
  } catch {
    last = 0;
  }
  if (now - last < ANDROID_RELOAD_GUARD_MS) return false;
  try {
    storage?.setItem(ANDROID_RELOAD_STORAGE_KEY, String(now));
  } catch {
    // reload anyway
  }
  return true;
}
