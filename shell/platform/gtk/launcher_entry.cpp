/*
 * Publishes the badge count as a launcher-entry Update signal on the session bus. The constructor
 * derives the application URI and an object path from a hash of that URI. set_count connects to
 * the bus on first use and emits count and count-visible.
 */
#include "launcher_entry.h"

#include <glib.h>

namespace korvel::gtk {

// app_uri_ is declared before object_path_ and so is initialized first, which is why the hash can
// read it.
LauncherEntry::LauncherEntry(std::string desktop_file)
    : app_uri_("application://" + desktop_file),
      object_path_("/com/canonical/unity/launcherentry/" +
                   std::to_string(g_str_hash(app_uri_.c_str()))) {}

LauncherEntry::~LauncherEntry() {
  if (bus_) g_object_unref(bus_);
}

void LauncherEntry::set_count(std::uint32_t count) {
  if (bus_ == nullptr) {
    // One long-lived connection: launchers forget an entry whose sender left.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Without a bus, the count is silently dropped.
    if (bus_ == nullptr) return;
  }
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(static_cast<gint64>(count)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  g_dbus_connection_emit_signal(bus_, nullptr, object_path_.c_str(),
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), nullptr);
}

}  // namespace korvel::gtk
