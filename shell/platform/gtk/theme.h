// The application's light/dark appearance: follows the desktop's colour
// scheme unless the interface picks one.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace korvel::gtk {

class Theme {
 public:
  // `on_system_change` gets "light" or "dark" when the desktop's scheme changes.
  explicit Theme(std::function<void(const std::string&)> on_system_change);
  ~Theme();
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

  // "light" or "dark".
  std::string system_theme() const;
  // "light", "dark", or nothing to follow the system.
  void set_preference(std::optional<std::string> theme);
  const std::optional<std::string>& preference() const { return preference_; }
  // Whether the application paints dark now: the preference, else the system's.
  bool dark() const { return preference_.value_or(system_theme()) == "dark"; }
  // Called after every change of the preference or, while it follows the
  // system, of the system's scheme.
  void on_applied(std::function<void()> handler) { on_applied_ = std::move(handler); }

 private:
  static void on_portal_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);
  static void on_portal_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_theme_name(GObject*, GParamSpec*, gpointer self);
  void set_system_dark(std::optional<bool> dark);
  void apply();

  std::function<void(const std::string&)> on_system_change_;
  std::function<void()> on_applied_;
  GtkSettings* settings_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  guint subscription_ = 0;
  bool initial_prefer_dark_ = false;
  std::optional<bool> portal_dark_;  // from the desktop portal, when it answers
  std::optional<std::string> preference_;
  bool applying_ = false;
};

}  // namespace korvel::gtk
