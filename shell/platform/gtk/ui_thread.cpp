/*
 * Moves work onto the thread that owns GLib's default main context, either queued as a one-shot
 * idle source or run at once when the caller is already there.
 */
#include "ui_thread.h"

#include <glib.h>

#include <memory>

namespace korvel::gtk {

bool on_ui_thread() { return g_main_context_is_owner(g_main_context_default()); }

void post_to_ui(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Each post runs once; the destroy notify then frees the boxed task.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_ui(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
  } else {
    post_to_ui(std::move(task));
  }
}

}  // namespace korvel::gtk
