// Texts of the settings sections of the settings area beyond the shared key list.
export const preferencesTexts = {
  // Wordings for systems other than macOS and for phones.
  "preferences.theme_system_hint": "Follow this device",
  "preferences.shortcut_group_global": "Anywhere on this computer",
  "preferences.backup_hint": "Back up everything — memos, chats, skills, profiles, and settings — to a single file, and restore it on another computer.",
  "preferences.mobile_hint": "Let your phone or another computer reach this agent over Tailscale. On a phone, scan the QR code to open it in the browser.",
  "preferences.prevent_sleep_title": "Keep this computer awake",
  "preferences.prevent_sleep_unsupported": "Sleep prevention is not available on this computer.",
  "preferences.mobile_err_not_installed": "Tailscale is not installed on this computer.",
  "preferences.remote_share_title": "Share this computer",
  "preferences.remote_connect_title": "Connect to another computer",
  "preferences.connection_hint": "Connect to the agent on another computer (for example, a small server at home). Memory, skills, and history stay shared.",
  "preferences.connection_remote_title": "Connected to another computer",
  "preferences.connection_disconnect": "Use this computer's agent",
  "preferences.connection_how_to": "On the other computer, open Settings → Remote access, start sharing under “Share this computer,” then paste the link here.",
  "preferences.connection_err_unreachable": "Couldn't reach that computer. Make sure it's on, the agent is running, and sharing is enabled in Tailscale.",
  // Memory documents.
  "preferences.memory_loading": "Loading…",
  "preferences.memory_load_failed": "Couldn't load this document, so it can't be edited now (the stored text is left as it is).",
  "preferences.memory_retry": "Try again",
  "preferences.memory_conflict": "This document was changed elsewhere after you opened it. Replace it with your text?",
  "preferences.memory_overwrite": "Replace",
  "preferences.leave_unsaved": "You have unsaved changes. Leave without saving them?",
  "preferences.leave_confirm": "Leave",
  // Models and proposal runs.
  "preferences.shortcut_tabs": "Switch tabs (Chats / Agents / Projects / To-do / Memos / Settings)",
  "preferences.run_model_default": "Default",
  "preferences.run_provider": "Provider",
  "preferences.run_model": "Model",
  "preferences.run_effort": "Effort",
  "preferences.model_actions": "More actions",
  "preferences.model_new_name": "New name",
  "preferences.model_disabled": "Disabled",
  // Environment variables.
  "preferences.env_value_label": "New value",
  "preferences.env_key_label": "Variable name",
  "preferences.env_remove_row": "Remove this row",
  // Remote access.
  "preferences.qr_alt": "QR code of the share link",
  // Backup and restore.
  "preferences.backup_saved_on_host": "The backup is written on the computer the agent runs on.",
  "preferences.backup_path_label": "Backup file on the computer the agent runs on",
  "preferences.backup_previous_data": "The previous data was moved to:",
  "preferences.backup_warnings": "Notes:",
  "preferences.env_refused":
    "Not saved: the agent refused a name or value. Names use capital letters, digits and _ (not starting with a digit); names that change how programs run (PATH, LD_…, NODE_OPTIONS and the like) and values with line breaks are not accepted. What you typed is kept.",
};
