// Texts of the web app on a phone or another browser: the access key, the
// computer out of reach, the file preview.
export const phoneTexts = {
  "access.refused_title": "This device needs its access key",
  "access.refused_body": "Korvel's gateway is running but did not accept this page's access key. Open the address with its key: on the computer, copy it from Settings → Remote access, or run “korvel service address” there.",
  "access.paste_label": "Address with its key, or the key alone",
  "access.paste_submit": "Connect",
  "access.checking": "Checking…",
  "access.err_empty": "Paste the whole address (it ends in ?token=…) or the key itself.",
  "access.err_refused": "This key was not accepted. Copy the address again on the computer.",
  "access.err_unreachable": "The computer could not be reached. Check that it is on and that Korvel is running, then try again.",
  "offline.banner": "The computer cannot be reached. What you see was loaded earlier; it will refresh once the connection is back.",
  "offline.lists_unknown": "Cannot load the list: the computer is not reachable right now.",
  "offline.last_known": "Last known lists, read at",
  "offline.view_failed": "This view could not be loaded: the computer may not be reachable right now. Try again once it is.",
  "offline.view_retry": "Try again",
  "preview.image_alt": "Image from the run's folder",
  "preview.open_failed": "This file cannot be shown here.",
};
