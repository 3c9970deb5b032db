/*
 * Decides whether the application paints dark. The desktop portal's color-scheme is read once at
 * start and then followed through its SettingChanged signal, and it wins when it states dark or
 * light. Otherwise a GTK theme name containing "dark" decides, then the prefer-dark flag captured
 * at construction. apply writes the result into GTK's prefer-dark setting and calls on_applied,
 * while changes of the system scheme go to on_system_change. The portal callbacks and the
 * theme-name notification all lead into set_system_dark or apply.
 */
#include "theme.h"

#include <algorithm>
#include <cctype>

namespace korvel::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";

// color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
std::optional<bool> dark_from_scheme(GVariant* value) {
  // Takes ownership of value and unwraps nested variants to any depth, releasing each outer one.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<bool> dark;
  // Any other type, or a scheme of 0, leaves the result empty, so the GTK theme decides.
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(value);
    if (scheme == 1) dark = true;
    if (scheme == 2) dark = false;
  }
  if (value) g_variant_unref(value);
  return dark;
}

}  // namespace

Theme::Theme(std::function<void(const std::string&)> on_system_change)
    : on_system_change_(std::move(on_system_change)), settings_(gtk_settings_get_default()) {
  if (settings_) {
    gboolean prefer_dark = FALSE;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    // Captured before apply ever writes this property, so the fallback reflects the desktop's own
    // setting.
    initial_prefer_dark_ = prefer_dark;
    g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(on_theme_name), this);
  }
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_) {
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kPortalSettings, "SettingChanged", kPortalPath,
        "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE, on_portal_signal, this, nullptr);
    cancellable_ = g_cancellable_new();
    // NO_AUTO_START keeps the call from launching a portal. The reply, or a failure after the 2000
    // ms timeout, goes to on_portal_read.
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kPortalSettings, "Read",
                           g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
                           cancellable_, on_portal_read, this);
  }
}

Theme::~Theme() {
  if (cancellable_) {
    // Cancelling makes a pending Read finish with an error, and on_portal_read returns on that
    // error without touching the destroyed object.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (bus_) {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
}

std::string Theme::system_theme() const {
  if (portal_dark_) return *portal_dark_ ? "dark" : "light";
  if (settings_) {
    gchar* name = nullptr;
    g_object_get(settings_, "gtk-theme-name", &name, nullptr);
    std::string lower = name ? name : "";
    g_free(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The match ignores case, so a theme named "Adwaita-Dark" counts as dark.
    if (lower.find("dark") != std::string::npos) return "dark";
  }
  return initial_prefer_dark_ ? "dark" : "light";
}

void Theme::set_preference(std::optional<std::string> theme) {
  preference_ = std::move(theme);
  apply();
}

void Theme::apply() {
  if (settings_) {
    // applying_ marks this write, so on_theme_name ignores the notifications raised during it.
    applying_ = true;
    g_object_set(settings_, "gtk-application-prefer-dark-theme", dark(), nullptr);
    applying_ = false;
  }
  if (on_applied_) on_applied_();
}

void Theme::set_system_dark(std::optional<bool> dark) {
  // Comparing before and after fires on_system_change only on a real change: a repeated
  // color-scheme of 1 stays silent.
  const std::string before = system_theme();
  portal_dark_ = dark;
  const std::string after = system_theme();
  if (!preference_) apply();
  if (after != before && on_system_change_) on_system_change_(after);
}

void Theme::on_portal_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The boxed value is a new reference. It passes to dark_from_scheme, which frees it, or it is
  // freed here.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(key, "color-scheme") == 0) {
    static_cast<Theme*>(self)->set_system_dark(dark_from_scheme(value));
  } else if (value) {
    g_variant_unref(value);
  }
}

void Theme::on_portal_read(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    // No portal (or cancelled while shutting down): the GTK theme decides.
    g_error_free(error);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  static_cast<Theme*>(self)->set_system_dark(dark_from_scheme(value));
}

void Theme::on_theme_name(GObject*, GParamSpec*, gpointer self) {
  auto* theme = static_cast<Theme*>(self);
  // Once the portal has answered, theme-name changes cannot alter system_theme, so they are
  // ignored.
  if (theme->portal_dark_ || theme->applying_) return;
  if (theme->on_system_change_) theme->on_system_change_(theme->system_theme());
  if (!theme->preference_) theme->apply();
}

}  // namespace korvel::gtk
