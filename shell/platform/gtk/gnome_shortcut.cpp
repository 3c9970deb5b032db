/*
 * Adds a custom keyboard shortcut to GNOME's media-keys settings. That schema's list key holds the
 * settings paths of custom keybindings, and each path is an instance of a relocatable schema with
 * name, command and binding keys. add_gnome_shortcut reads the list and compares each entry's
 * command and canonical binding with the request. It then writes a new entry at a free path and
 * appends that path to the list. gnome_shortcuts_available checks the session and both schemas.
 */
#include "gnome_shortcut.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace korvel::gtk {
namespace {

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomBinding = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kListKey = "custom-keybindings";
constexpr const char* kPathBase = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Releases each GSettings when its unique_ptr leaves scope, including the early returns inside the
// loop.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

// The schema is looked up first because g_settings_new aborts the process when given a schema that
// is not installed. TRUE also searches parent sources.
bool has_schema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (schema == nullptr) return false;
  g_settings_schema_unref(schema);
  return true;
}

std::string read(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string out = value ? value : "";
  g_free(value);
  return out;
}

// One accelerator in GTK's canonical form, so "<Ctrl><Shift>space" and
// "<Shift><Primary>Space" compare equal.
std::string canonical(const std::string& accelerator) {
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  // An unparsable accelerator leaves key at 0 and is returned as it is, so such texts compare only
  // by exact spelling.
  if (key == 0) return accelerator;
  gchar* name = gtk_accelerator_name(key, mods);
  std::string out = name ? name : accelerator;
  g_free(name);
  return out;
}

}  // namespace

bool gnome_shortcuts_available() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // XDG_CURRENT_DESKTOP may be a colon-separated list, so a substring search is used. If the
  // variable is unset, the answer is false.
  if (desktop == nullptr || std::string(desktop).find("GNOME") == std::string::npos) return false;
  return has_schema(kMediaKeys) && has_schema(kCustomBinding);
}

platform::Status add_gnome_shortcut(const CustomShortcut& shortcut) {
  // The schemas are rechecked here because this can be called without first calling
  // gnome_shortcuts_available.
  if (!has_schema(kMediaKeys) || !has_schema(kCustomBinding)) {
    return std::string("GNOME's keyboard settings are not installed on this system");
  }
  Settings media(g_settings_new(kMediaKeys));
  gchar** paths = g_settings_get_strv(media.get(), kListKey);
  std::vector<std::string> list;
  for (gchar** p = paths; p && *p; ++p) list.emplace_back(*p);
  g_strfreev(paths);

  const std::string wanted = canonical(shortcut.binding);
  for (const auto& path : list) {
    Settings entry(g_settings_new_with_path(kCustomBinding, path.c_str()));
    // An entry with the same command and the same key ends the call without writing anything. The
    // same command with a different key is skipped, so a new entry is added beside it.
    if (read(entry.get(), "command") == shortcut.command) {
      if (canonical(read(entry.get(), "binding")) == wanted) return std::nullopt;  // already there
      continue;
    }
    // Another entry on the same key stops the call with its name. An empty binding skips this
    // check.
    if (!wanted.empty() && canonical(read(entry.get(), "binding")) == wanted) {
      return "GNOME already runs \"" + read(entry.get(), "name") +
             "\" with this key; change or remove that shortcut in GNOME's keyboard settings first";
    }
  }
  // A place of our own in the list: never one the user's shortcuts use.
  std::string path;
  // Tries "korvel-palette/", then "korvel-palette-2/" up to "-99/". For example, if only the first
  // is in the list, n=2 gives ".../korvel-palette-2/". The trailing slash is required by GSettings
  // paths.
  for (int n = 1; n < 100 && path.empty(); ++n) {
    const std::string candidate =
        std::string(kPathBase) + "korvel-palette" + (n == 1 ? "" : "-" + std::to_string(n)) + "/";
    bool taken = false;
    for (const auto& used : list) taken = taken || used == candidate;
    if (!taken) path = candidate;
  }
  if (path.empty()) return std::string("GNOME's list of custom shortcuts is full");
  Settings entry(g_settings_new_with_path(kCustomBinding, path.c_str()));
  // Delaying and then applying writes all three keys together.
  g_settings_delay(entry.get());
  g_settings_set_string(entry.get(), "name", shortcut.name.c_str());
  g_settings_set_string(entry.get(), "command", shortcut.command.c_str());
  g_settings_set_string(entry.get(), "binding", shortcut.binding.c_str());
  g_settings_apply(entry.get());
  // The entry is written before its path joins the list. The pointers in strv stay valid while
  // list lives, and the array ends with a null.
  list.push_back(path);
  std::vector<const gchar*> strv;
  for (const auto& p : list) strv.push_back(p.c_str());
  strv.push_back(nullptr);
  if (!g_settings_set_strv(media.get(), kListKey, strv.data())) {
    return std::string("GNOME's settings refused the new shortcut");
  }
  // Flushes the pending writes to the backend before returning.
  g_settings_sync();
  return std::nullopt;
}

}  // namespace korvel::gtk
