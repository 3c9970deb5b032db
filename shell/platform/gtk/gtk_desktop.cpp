/*
 * Implements the desktop interface on GTK. Windows are owned in a map keyed by label and found by
 * that label. Operations that return a status run through on_ui, which executes inline on the UI
 * thread or otherwise posts the work and blocks until the result arrives. set_badge,
 * request_attention and quit pass their work to run_on_ui and return no status. quit records the
 * exit code before stopping the application, so the caller reads it after the main loop ends.
 */
#include "gtk_desktop.h"

#include <future>

#include "core/app_identity.h"
#include "core/window_table.h"
#include "terminal.h"
#include "ui_thread.h"

namespace korvel::gtk {
namespace {

// Runs `work` on the UI thread and waits for its answer.
platform::Status on_ui(std::function<platform::Status()> work) {
  // On the UI thread the work runs inline. Posting it and then blocking on the future would wait
  // on a task that can only run after this call returns.
  if (on_ui_thread()) return work();
  // The promise sits behind a shared_ptr because std::function needs a copyable callable, and
  // std::promise can only be moved.
  auto promise = std::make_shared<std::promise<platform::Status>>();
  auto result = promise->get_future();
  korvel::gtk::post_to_ui([promise, work = std::move(work)] { promise->set_value(work()); });
  return result.get();
}

platform::Status launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  // The GError's text is preferred, and the error is freed once its message has been copied.
  std::string message = error ? error->message : "cannot open " + uri;
  if (error) g_error_free(error);
  return message;
}

}  // namespace

GtkDesktop::GtkDesktop(GApplication* app)
    : app_(app), launcher_(std::string(shell::kBundleId) + ".desktop") {}

GtkDesktop::~GtkDesktop() = default;

// The key is read before the move. A window already under that label is replaced and destroyed.
WebWindow& GtkDesktop::add_window(std::unique_ptr<WebWindow> window) {
  auto& slot = windows_[window->label()];
  slot = std::move(window);
  return *slot;
}

WebWindow* GtkDesktop::web_window(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

platform::Window* GtkDesktop::window(std::string_view label) { return web_window(label); }

void GtkDesktop::post_to_ui(std::function<void()> task) {
  korvel::gtk::post_to_ui(std::move(task));
}

platform::Status GtkDesktop::copy_text(std::string_view text) {
  return on_ui([content = std::string(text)]() -> platform::Status {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) return std::string("no clipboard is available");
    gtk_clipboard_set_text(clipboard, content.c_str(), static_cast<gint>(content.size()));
    // Hand the text to the clipboard manager, if one runs, so it outlives us.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
    return std::nullopt;
  });
}

platform::Status GtkDesktop::open_url(std::string_view url) {
  return on_ui([uri = std::string(url)] { return launch_default(uri); });
}

platform::Status GtkDesktop::open_path(std::string_view path) {
  return on_ui([local = std::string(path)]() -> platform::Status {
    GFile* file = g_file_new_for_path(local.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    std::string text(uri);
    g_free(uri);
    return launch_default(text);
  });
}

platform::Status GtkDesktop::open_terminal(std::string_view command) {
  return open_terminal_with(command);
}

void GtkDesktop::set_badge(std::uint32_t count) {
  // The task captures this, so the desktop must outlive it.
  run_on_ui([this, count] { launcher_.set_count(count); });
}

void GtkDesktop::request_attention() {
  run_on_ui([this] {
    WebWindow* main = web_window(shell::kMainWindowLabel);
    // The urgency hint is set only when the main window exists and is not the active window.
    if (main == nullptr || gtk_window_is_active(main->gtk_window())) return;
    gtk_window_set_urgency_hint(main->gtk_window(), TRUE);
  });
}

void GtkDesktop::quit(int exit_code) {
  run_on_ui([this, exit_code] {
    // The code is stored before quitting, so exit_code() holds it once the loop ends.
    exit_code_ = exit_code;
    g_application_quit(app_);
  });
}

}  // namespace korvel::gtk
