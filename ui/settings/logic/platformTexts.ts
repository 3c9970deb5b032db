// Texts that name the Mac or macOS have a plain wording for every other
// system (Linux, Windows, a phone): the key to show on this platform.

const ELSEWHERE: Record<string, string> = {
  "settings.appearance_hint": "settings.appearance_hint_device",
  "settings.theme_system_hint": "preferences.theme_system_hint",
  "settings.shortcut_group_global": "preferences.shortcut_group_global",
  "settings.backup_hint": "preferences.backup_hint",
  "settings.mobile_hint": "preferences.mobile_hint",
  "settings.prevent_sleep_title": "preferences.prevent_sleep_title",
  "settings.prevent_sleep_unsupported": "preferences.prevent_sleep_unsupported",
  "settings.mobile_err_not_installed": "preferences.mobile_err_not_installed",
  "settings.remote_share_title": "preferences.remote_share_title",
  "settings.remote_connect_title": "preferences.remote_connect_title",
  "settings.connection_hint": "preferences.connection_hint",
  "settings.connection_remote_title": "preferences.connection_remote_title",
  "settings.connection_disconnect": "preferences.connection_disconnect",
  "settings.connection_how_to": "preferences.connection_how_to",
  "settings.connection_err_unreachable": "preferences.connection_err_unreachable",
};

// The Remote access page opened on another device (a phone through the shared
// link) speaks of the computer the gateway runs on, not of "this computer".
const AWAY: Record<string, string> = {
  "settings.remote_share_title": "preferences.remote_share_title_away",
  "settings.mobile_hint": "preferences.mobile_hint_away",
  "settings.prevent_sleep_title": "preferences.prevent_sleep_title_away",
  "settings.prevent_sleep_hint": "preferences.prevent_sleep_hint_away",
  "settings.prevent_sleep_unsupported": "preferences.prevent_sleep_unsupported_away",
  "settings.mobile_err_not_installed": "preferences.mobile_err_not_installed_away",
  "settings.mobile_scan": "preferences.mobile_scan_away",
  "settings.mobile_stop": "preferences.mobile_stop_away",
  "settings.remote_connect_title": "preferences.remote_connect_title_away",
  "settings.connection_hint": "preferences.connection_hint_away",
  "settings.connection_disconnect": "preferences.connection_disconnect_away",
};

/**
 * The key to show: on a page opened away from the gateway's computer the
 * wording for that; else the Mac wording on a Mac, the plain one elsewhere.
 */
export function platformKey(key: string, mac: boolean, away = false): string {
  if (away && AWAY[key]) return AWAY[key];
  return mac ? key : (ELSEWHERE[key] ?? key);
}

/**
 * Whether the page is open on another device than the gateway's computer:
 * not in the desktop app and reached at an address other than this machine's own.
 */
export function openedAway(desktop: boolean, hostname: string): boolean {
  if (desktop) return false;
  const host = hostname.toLowerCase().replace(/^\[|\]$/g, "");
  return !(host === "localhost" || host.endsWith(".localhost") || host === "::1" || /^127\.\d+\.\d+\.\d+$/.test(host));
}

/** Every key with a plain or an away wording, for checking the dictionaries. */
export const PLAIN_WORDINGS: readonly string[] = [...Object.values(ELSEWHERE), ...Object.values(AWAY)];
