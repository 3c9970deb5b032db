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

struct ItemBinding {
  Tray* tray;
  TrayCallbacks* callbacks;
  std::string id;
};

}  // namespace

Tray::~Tray() {
  if (indicator_) g_object_unref(indicator_);
  if (menu_) g_object_unref(menu_);
  if (!icon_dir_.empty()) {
    g_remove((icon_dir_ + "/" + kIconName + ".png").c_str());
    g_rmdir(icon_dir_.c_str());
  }
}

platform::Status Tray::build(TrayCallbacks callbacks) {
  callbacks_ = std::move(callbacks);

  // The indicator takes its image from an icon theme folder; write the drawn
  // mark into a private one.
  GError* error = nullptr;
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
    std::ofstream out(icon_dir_ + "/" + kIconName + ".png", std::ios::binary);
    out << png;
    if (!out) return std::string("cannot write the tray image");
  }

  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  GtkWidget* first_item = nullptr;
  for (const auto& entry : shell::tray_menu()) {
    GtkWidget* item = nullptr;
    if (entry.separator) {
      item = gtk_separator_menu_item_new();
    } else {
      const std::string label(entry.label);
      item = gtk_menu_item_new_with_label(label.c_str());
      auto* binding = new ItemBinding{this, &callbacks_, std::string(entry.id)};
      g_signal_connect_data(
          item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            auto* b = static_cast<ItemBinding*>(data);
            if (b->callbacks->menu_item) b->callbacks->menu_item(b->id);
          }),
          binding, [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); },
          GConnectFlags{});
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
  // A secondary activation (middle click) activates its target through
  // gtk_widget_mnemonic_activate; catching that on the first item turns it
  // into the icon's click instead of the item's own action.
  if (first_item != nullptr) {
    app_indicator_set_secondary_activate_target(indicator, first_item);
    g_signal_connect(first_item, "mnemonic-activate",
                     G_CALLBACK(+[](GtkWidget*, gboolean, gpointer data) -> gboolean {
                       auto* tray = static_cast<Tray*>(data);
                       if (tray->callbacks_.primary_click) tray->callbacks_.primary_click();
                       return TRUE;
                     }),
                     this);
  }
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer) {
                     if (!connected) {
                       g_message("no tray host is running; the tray icon is not shown");
                     }
                   }),
                   nullptr);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::nullopt;
}

}  // namespace korvel::gtk
