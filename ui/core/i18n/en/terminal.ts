// Texts of the runner terminal beyond the shared key list.
export const terminalTexts = {
  "terminal.label": "Terminal",
  "terminal.session_ended": "session ended",
  "terminal.input_failed": "Typed input was not sent",
  "terminal.retry": "Send again",
  "terminal.discard": "Discard",
  "terminal.unavailable": "The terminal could not be loaded.",
};
