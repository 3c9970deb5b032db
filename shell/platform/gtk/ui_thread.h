// Running work on the GTK main loop from any thread.
#pragma once

#include <functional>

namespace korvel::gtk {

// True on the thread that runs the default main context.
bool on_ui_thread();

// Queues a task for the main loop; never runs it inline.
void post_to_ui(std::function<void()> task);

// Runs the task now when called on the UI thread, else queues it.
void run_on_ui(std::function<void()> task);

}  // namespace korvel::gtk
