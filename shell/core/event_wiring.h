// What the shell does with the desktop events it receives: the shortcut, the
// tray icon and its menu, the main window's close request and the reopen
// request. On Linux a reopen is a second launch of the application, which the
// single-instance application forwards to the running one.
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace korvel::shell {

enum class ShellEvent {
  ShortcutPressed,
  ShortcutReleased,
  TrayLeftClick,   // left button released over the icon
  TrayOtherMouse,  // any other pointer event on the icon; the right click opens the menu
  MenuItem,        // a tray menu item; its id comes as `menu_id`
  MainCloseRequested,
  Reopen,
};

struct EventOutcome {
  // For MainCloseRequested: the platform must cancel the close.
  bool cancel_close = false;
  // Set when the event ends the application (desktop.quit has been called).
  std::optional<int> quit_code;
};

// Call on the UI thread. `menu_id` is only read for MenuItem; unknown ids do nothing.
EventOutcome handle_event(ShellEvent event, std::string_view menu_id, platform::Desktop& desktop);

}  // namespace korvel::shell
