// A system-wide shortcut through the desktop's Global Shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts): the way to a global key on
// Wayland, where no program may grab keys itself.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/platform.h"

namespace korvel::gtk {

class PortalShortcut {
 public:
  struct Binding {
    std::string id;                 // e.g. "palette"
    std::string description;        // shown by the desktop's shortcut settings
    std::string preferred_trigger;  // e.g. "CTRL+SHIFT+space"
  };
  // `on_result` runs once: nothing when the shortcut is bound, else why not.
  using ResultFn = std::function<void(platform::Status)>;

  PortalShortcut() = default;
  ~PortalShortcut();
  PortalShortcut(const PortalShortcut&) = delete;
  PortalShortcut& operator=(const PortalShortcut&) = delete;

  // Checks the portal's version, opens a session and binds `binding`;
  // `on_activated` runs on each activation. Asynchronous, on the main loop.
  void bind(Binding binding, std::function<void()> on_activated, ResultFn on_result);

  // The key the desktop bound, as it describes it ("Press Ctrl+Shift+Space"),
  // when it said.
  const std::string& trigger() const { return trigger_; }

 private:
  using ResponseFn = std::function<void(guint32 code, GVariant* results)>;
  void fail(const std::string& why);
  // Calls a portal method that answers through a Request object's Response
  // signal. `params` is built with the handle token it is given.
  void request(const char* method, const std::function<GVariant*(const std::string&)>& params,
               ResponseFn on_response);
  void create_session();
  void bind_shortcuts();

  GDBusConnection* bus_ = nullptr;
  GCancellable* cancel_ = g_cancellable_new();
  Binding binding_;
  std::function<void()> on_activated_;
  ResultFn on_result_;
  std::string session_;
  std::string trigger_;
  guint activated_ = 0;
  guint response_ = 0;
  ResponseFn pending_;
  unsigned tokens_ = 0;
};

}  // namespace korvel::gtk
