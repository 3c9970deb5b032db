/*
 * Builds the tray icon. It writes the drawn mark as a PNG into a private temporary icon folder,
 * fills a GTK menu from the shared tray menu entries and hands both to an application indicator.
 * Menu item activations go through item_activated, which turns an activation that closely follows
 * a secondary-activate bus call into a primary click. A session-bus filter records the time of
 * those calls in an atomic. The destructor disconnects and removes what build created, the icon
 * files included.
 */
#include "tray.h"

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fstream>

#include "core/tray_menu.h"
#include "icon_art.h"
#include "png_writer.h"

namespace korvel::gtk {
namespace {

constexpr const char* kIconName = "korvel-tray";

// Per-item closure data, freed by the destroy notify when the activate handler goes away.
struct ItemBinding {
  Tray* tray;
  std::string id;
};

// How long after a secondary-activation request its item activation may come.
constexpr gint64 kSecondaryWindowUs = 1'000'000;

}  // namespace

GDBusMessage* Tray::on_bus_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                   gpointer self) {
  // GDBus runs filters on its worker thread, hence the atomic store below.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    return message;
  }
  const char* member = g_dbus_message_get_member(message);
  if (g_strcmp0(g_dbus_message_get_interface(message), "org.kde.StatusNotifierItem") == 0 &&
      (g_strcmp0(member, "SecondaryActivate") == 0 ||
       g_strcmp0(member, "XAyatanaSecondaryActivate") == 0)) {
    static_cast<Tray*>(self)->secondary_at_.store(g_get_monotonic_time());
  }
  return message;  // the indicator still handles the call
}

void Tray::item_activated(const std::string& id) {
  // exchange(0) consumes the timestamp, so one request turns at most one activation into a primary
  // click. For a request at t, the item firing at t+0.3 s is a primary click; firing at t+1.2 s,
  // it is an ordinary menu item.
  const gint64 at = secondary_at_.exchange(0);
  if (at != 0 && g_get_monotonic_time() - at < kSecondaryWindowUs) {
    if (callbacks_.primary_click) callbacks_.primary_click();
    return;
  }
  if (callbacks_.menu_item) callbacks_.menu_item(id);
}

Tray::~Tray() {
  if (bus_) {
    // The filter is removed before the bus reference is dropped, so it cannot fire on a destroyed
    // tray.
    if (filter_) g_dbus_connection_remove_filter(bus_, filter_);
    g_object_unref(bus_);
  }
  if (indicator_) {
    // No callback from an indicator going away with this tray.
    g_signal_handlers_disconnect_by_data(indicator_, this);
    g_object_unref(indicator_);
  }
  if (menu_) g_object_unref(menu_);
  if (!icon_dir_.empty()) {
    // g_rmdir needs an empty folder, so the icon file is removed first.
    g_remove((icon_dir_ + "/" + kIconName + ".png").c_str());
    g_rmdir(icon_dir_.c_str());
  }
}

bool Tray::host_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  // Asks the bus whether the StatusNotifierWatcher name has an owner. No bus, an error or the 2000
  // ms timeout all count as no host.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean present = FALSE;
  g_variant_get(reply, "(b)", &present);
  g_variant_unref(reply);
  return present;
}

platform::Status Tray::build(TrayCallbacks callbacks) {
  callbacks_ = std::move(callbacks);

  // The indicator takes its image from an icon theme folder; write the drawn
  // mark into a private one.
  GError* error = nullptr;
  // The X's are replaced with a unique suffix. The destructor removes the folder even when build
  // fails later.
  gchar* dir = g_dir_make_tmp("korvel-tray-XXXXXX", &error);
  if (dir == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    return "cannot write the tray image: " + message;
  }
  icon_dir_ = dir;
  g_free(dir);
  const auto png =
      assets::encode_png(assets::tray_icon_rgba(), assets::kTrayIconSize, assets::kTrayIconSize);
  {
    // The file name matches kIconName, so the indicator finds the image by that name in icon_dir_.
    std::ofstream out(icon_dir_ + "/" + kIconName + ".png", std::ios::binary);
    out << png;
    if (!out) return std::string("cannot write the tray image");
  }

  menu_ = gtk_menu_new();
  // Sinks the floating reference, so the tray owns the menu until the destructor.
  g_object_ref_sink(menu_);
  GtkWidget* first_item = nullptr;
  for (const auto& entry : shell::tray_menu()) {
    GtkWidget* item = nullptr;
    if (entry.separator) {
      item = gtk_separator_menu_item_new();
    } else {
      const std::string label(entry.label);
      item = gtk_menu_item_new_with_label(label.c_str());
      auto* binding = new ItemBinding{this, std::string(entry.id)};
      g_signal_connect_data(
          item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            auto* b = static_cast<ItemBinding*>(data);
            b->tray->item_activated(b->id);
          }),
          binding, [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); },
          GConnectFlags{});
      // The first non-separator entry becomes the secondary-activation target.
      if (first_item == nullptr) first_item = item;
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }

  AppIndicator* indicator =
      app_indicator_new_with_path(std::string(shell::kTrayId).c_str(), kIconName,
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir_.c_str());
  if (indicator == nullptr) return std::string("cannot create the tray icon");
  indicator_ = G_OBJECT(indicator);
  app_indicator_set_title(indicator, "Korvel");
  app_indicator_set_menu(indicator, GTK_MENU(menu_));
  // A secondary activation (middle click) activates its target item like a
  // menu click would. The item is the first one; a bus filter notes the
  // activation request so the item's handler can tell the two apart.
  if (first_item != nullptr) {
    app_indicator_set_secondary_activate_target(indicator, first_item);
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_) filter_ = g_dbus_connection_add_filter(bus_, on_bus_message, this, nullptr);
  }
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer self) {
                     // This only logs; host_changed receives the new state in both cases.
                     if (!connected) {
                       g_message("no tray host is running; the tray icon is not shown");
                     }
                     auto* tray = static_cast<Tray*>(self);
                     if (tray->callbacks_.host_changed) tray->callbacks_.host_changed(connected);
                   }),
                   this);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::nullopt;
}

}  // namespace korvel::gtk
