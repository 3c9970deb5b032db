// Native open and save pickers (GtkFileChooserNative, which uses the desktop
// portal where there is one).
#pragma once

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "bridge.h"

namespace korvel::gtk {

// Arguments as in the bridge: {directory?, multiple?, title?, filters?}.
// Answers a path, a list of paths (multiple) or null when cancelled.
void open_dialog(GtkWindow* parent, const nlohmann::json& args, Answer answer);

// Arguments: {default_path?, title?, filters?}. Answers a path or null.
void save_dialog(GtkWindow* parent, const nlohmann::json& args, Answer answer);

}  // namespace korvel::gtk
