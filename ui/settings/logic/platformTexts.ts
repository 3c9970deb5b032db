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

/** The key to show: the Mac wording on a Mac, the plain one elsewhere. */
export function platformKey(key: string, mac: boolean): string {
  return mac ? key : (ELSEWHERE[key] ?? key);
}

/** Every key with a plain wording, for checking the dictionaries. */
export const PLAIN_WORDINGS: readonly string[] = Object.values(ELSEWHERE);
