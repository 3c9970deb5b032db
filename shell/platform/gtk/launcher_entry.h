// The application badge through the Unity LauncherEntry D-Bus signal, which
// docks and launchers on Linux (Dash to Dock, Plank, KDE's task manager) read.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

namespace korvel::gtk {

class LauncherEntry {
 public:
  // `desktop_file` is the launcher's file name, e.g. "dev.korvel.desktop.desktop".
  explicit LauncherEntry(std::string desktop_file);
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // 0 hides the count; any other value is shown as it is.
  void set_count(std::uint32_t count);

  const std::string& app_uri() const { return app_uri_; }
  const std::string& object_path() const { return object_path_; }

 private:
  std::string app_uri_;
  std::string object_path_;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace korvel::gtk
