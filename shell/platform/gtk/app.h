// The korvel-desktop application: start-up, windows, tray, shortcut, the
// bridge and the single-instance handling, on GTK and WebKitGTK.
#pragma once

namespace korvel::gtk {

// Runs the application; returns the process exit code. When a restart was
// requested it re-executes the program instead of returning.
int run_application(int argc, char** argv);

}  // namespace korvel::gtk
