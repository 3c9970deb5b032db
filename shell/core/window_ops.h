// The three window operations behind the tray, the shortcut and the reopen
// event. Each looks its window up by label and does nothing when it is
// missing; each request is made even when an earlier one failed. Safe to call
// from any thread (the platform posts window requests to the UI thread).
#pragma once

#include "platform/platform.h"

namespace korvel::shell {

// Main window: show, unminimise, focus.
void show_main_window(platform::Desktop& desktop);

// Main window: hide it when it is both visible and focused, else bring it to
// the front as show_main_window does. A query that fails counts as false.
void toggle_main_window(platform::Desktop& desktop);

// Palette: hide it when visible (focused or not), else show and focus it.
// A failed visibility query counts as not visible.
void toggle_palette(platform::Desktop& desktop);

}  // namespace korvel::shell
