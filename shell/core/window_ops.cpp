/*
 * Show and toggle operations on the main window and the palette. Each looks its window up by label
 * and returns quietly when the window is absent.
 */
#include "window_ops.h"

#include "window_table.h"

namespace korvel::shell {
namespace {

// Shared by show_main_window and the else branch of toggle_main_window, so both bring the window
// up the same way.
void bring_to_front(platform::Window& window) {
  window.show();
  window.unminimize();
  window.focus();
}

}  // namespace

void show_main_window(platform::Desktop& desktop) {
  if (platform::Window* main = desktop.window(kMainWindowLabel)) bring_to_front(*main);
}

void toggle_main_window(platform::Desktop& desktop) {
  platform::Window* main = desktop.window(kMainWindowLabel);
  if (main == nullptr) return;
  // A failed query reads as false, so an unknown state brings the window to the front instead of
  // hiding it.
  bool visible = main->is_visible().value_or(false);
  bool focused = main->is_focused().value_or(false);
  if (visible && focused) {
    main->hide();
  } else {
    bring_to_front(*main);
  }
}

void toggle_palette(platform::Desktop& desktop) {
  platform::Window* palette = desktop.window(kPaletteWindowLabel);
  if (palette == nullptr) return;
  if (palette->is_visible().value_or(false)) {
    palette->hide();
  } else {
    palette->show();
    palette->focus();
  }
}

}  // namespace korvel::shell
