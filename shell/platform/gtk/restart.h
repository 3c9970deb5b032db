// Restarting the application in place (process:restart): the process
// re-executes its own program with the same arguments.
#pragma once

namespace korvel::gtk {

// Replaces the process image with a fresh start of the same program; returns
// only when that fails.
void reexec_self(char** argv);

// After a restart, children of the previous image (its web processes) are
// still this process's children: reap them when they end so they leave no
// zombies behind. Call once the main loop exists, before starting children.
void reap_inherited_children();

}  // namespace korvel::gtk
