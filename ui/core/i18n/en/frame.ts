// Texts the window's frame and views show beyond the shared key list: what a
// kind of item cannot be shown, navigation and accessibility labels.
export const frameTexts = {
  "coming.detail": "This item cannot be shown in this version yet.",
  "columns.back": "Back",
  // chat header menu, thread rows and history search
  "search.role_title": "Title",
  "thread.tag_filter_clear": "Clear the tag filter",
  // chat: interrupted answers, the offline line and messages waiting for the connection
  "chat.interrupted": "Interrupted: the connection to the gateway was lost before the answer was complete.",
  "chat.retry": "Retry",
  "chat.retry_offline": "Retry is possible once the connection is back",
  "compose.offline": "Not connected to the gateway. Trying to reconnect; you can keep typing.",
  "compose.waiting": "Not connected. This message will be sent as soon as the connection is back.",
  "compose.cancel_waiting": "Don't send",
  // set-up wizard: where keys are kept, the nothing-connected warning; the gateway's version update
  "setup.keys_hint_computer": "Enter a key for at least one provider. Keys are stored locally on this computer.",
  "setup.keys_hint_gateway": "Enter a key for at least one provider. Keys are stored only on the computer where Korvel's gateway runs.",
  "setup.tabs_label": "How to connect an AI",
  "setup.nothing_connected": "Nothing is connected yet: no CLI was found, Ollama isn't running and no API key has been entered. Without one of them the agent cannot answer. Connect one now, or continue and add one later in Settings.",
  "setup.continue_anyway": "Continue anyway",
  "setup.aligning": "Updating the gateway to this app's version… You can keep working; the connection may drop for a moment.",
  "setup.aligned": "The gateway has been updated.",
  "setup.align_failed": "The gateway could not be updated; it keeps running its current version.",
  "setup.align_dismiss": "Dismiss",
  // image lightbox and the palette's heading
  "lightbox.label": "Image",
  "lightbox.close": "Close the image",
  "toast.region": "Notifications",
  "palette.title": "Quick palette",
  // date picker
  "date.picker": "Choose a date",
  "date.calendar": "Calendar",
  "date.quick_picks": "Quick picks",
  // settings: application update
  "settings.update_check_failed": "Couldn't check for updates. Try again later.",
  "settings.appearance_hint_device": "Choose how the app looks. System follows this device's setting.",
};
