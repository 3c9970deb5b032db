// The Desktop interface on GTK: windows by label, clipboard, opener,
// terminal, badge, attention and quitting.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "launcher_entry.h"
#include "platform/platform.h"
#include "web_window.h"

namespace korvel::gtk {

class GtkDesktop final : public platform::Desktop {
 public:
  explicit GtkDesktop(GApplication* app);
  ~GtkDesktop() override;

  // Takes ownership of a window; it keeps its label.
  WebWindow& add_window(std::unique_ptr<WebWindow> window);
  WebWindow* web_window(std::string_view label);
  template <typename F>
  void for_each_window(F&& f) {
    for (auto& [label, window] : windows_) f(*window);
  }

  platform::Window* window(std::string_view label) override;
  void post_to_ui(std::function<void()> task) override;
  platform::Status copy_text(std::string_view text) override;
  platform::Status open_url(std::string_view url) override;
  platform::Status open_path(std::string_view path) override;
  platform::Status open_terminal(std::string_view command) override;
  void set_badge(std::uint32_t count) override;
  void request_attention() override;
  void quit(int exit_code) override;

  int exit_code() const { return exit_code_; }
  // Set by process:restart; the caller re-executes the program after the loop ends.
  void request_restart() { restart_ = true; }
  bool restart_requested() const { return restart_; }

 private:
  GApplication* app_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  LauncherEntry launcher_;
  int exit_code_ = 0;
  bool restart_ = false;
};

}  // namespace korvel::gtk
