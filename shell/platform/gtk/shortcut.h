// The system-wide palette shortcut (keybinder: an X11 key grab).
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace korvel::gtk {

class GlobalShortcut {
 public:
  // Call once before registering (needs the display to be open).
  static void init();
  ~GlobalShortcut();

  // Grabs `accelerator` (GTK notation, e.g. "<Ctrl><Shift>space"); `on_press`
  // runs on key presses only. The error text when the grab is refused or the
  // display server offers no global grabs (Wayland).
  platform::Status register_press(const std::string& accelerator, std::function<void()> on_press);

 private:
  std::string accelerator_;
  std::function<void()> on_press_;
};

}  // namespace korvel::gtk
