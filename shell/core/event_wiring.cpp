/*
 * Maps each desktop event to its action on the palette or the main window. It reports back when
 * the platform must cancel a close, or when Quit has ended the application.
 */
#include "event_wiring.h"

#include "tray_menu.h"
#include "window_ops.h"
#include "window_table.h"

namespace korvel::shell {

EventOutcome handle_event(ShellEvent event, std::string_view menu_id, platform::Desktop& desktop) {
  EventOutcome outcome;
  switch (event) {
    case ShellEvent::ShortcutPressed:
      toggle_palette(desktop);
      break;
    case ShellEvent::TrayLeftClick:
      toggle_main_window(desktop);
      break;
    case ShellEvent::MenuItem:
      if (menu_id == kMenuShowMain) {
        show_main_window(desktop);
      } else if (menu_id == kMenuTogglePalette) {
        toggle_palette(desktop);
      } else if (menu_id == kMenuQuit) {
        outcome.quit_code = 0;
        desktop.quit(0);
      }
      break;
    case ShellEvent::MainCloseRequested:
      // Closing the main window only hides it; the application keeps running behind its tray icon
      // until Quit.
      outcome.cancel_close = true;
      if (platform::Window* main = desktop.window(kMainWindowLabel)) main->hide();
      break;
    case ShellEvent::Reopen:
      show_main_window(desktop);
      break;
    case ShellEvent::ShortcutReleased:
    case ShellEvent::TrayOtherMouse:
      // These events need no action here.
      break;
  }
  return outcome;
}

}  // namespace korvel::shell
