// A custom keyboard shortcut in GNOME's settings (the media-keys plugin's
// custom keybindings), for desktops where the application cannot bind a
// global key itself.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvel::gtk {

struct CustomShortcut {
  std::string name;     // shown in GNOME's keyboard settings
  std::string command;  // run when the key is pressed
  std::string binding;  // GTK accelerator notation, e.g. "<Control><Shift>space"
};

// Whether this is a GNOME session whose settings take custom shortcuts.
bool gnome_shortcuts_available();

// Adds `shortcut` as a new custom keybinding. Never changes one the user
// has: when the key is already taken by another custom shortcut the error
// says so; when the same command is already bound nothing changes.
platform::Status add_gnome_shortcut(const CustomShortcut& shortcut);

}  // namespace korvel::gtk
