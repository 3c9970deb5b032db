// The tray icon (Ayatana AppIndicator, the StatusNotifierItem protocol) and
// its menu. AppIndicator reports no left click; a middle click on the icon
// (the item's secondary activation) stands in for it.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvel::gtk {

struct TrayCallbacks {
  std::function<void(std::string_view menu_id)> menu_item;
  std::function<void()> primary_click;
  // A tray host appeared (true) or went away (false).
  std::function<void(bool)> host_changed;
};

class Tray {
 public:
  Tray() = default;
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Builds the icon and menu; the error text when it cannot. A desktop with
  // no tray host is not an error: the icon appears once a host shows up.
  platform::Status build(TrayCallbacks callbacks);

  // Whether a StatusNotifier watcher (the tray host's registry) is on the
  // session bus now.
  static bool host_present();

 private:
  static GDBusMessage* on_bus_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                      gpointer self);
  void item_activated(const std::string& id);

  TrayCallbacks callbacks_;
  GDBusConnection* bus_ = nullptr;
  guint filter_ = 0;
  std::atomic<gint64> secondary_at_{0};  // when a middle click was last requested
  GObject* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::string icon_dir_;
};

}  // namespace korvel::gtk
