// A line-based control socket for integration tests. Off unless the
// environment has KORVEL_TEST_HOOKS=1; the socket path comes from
// KORVEL_TEST_SOCKET. Each request line gets exactly one answer line.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/platform.h"

namespace korvel::gtk {

using HookRespond = std::function<void(std::string line)>;
using HookHandler = std::function<void(const std::string& request, HookRespond respond)>;

class TestHook {
 public:
  // Whether the environment turns the hook on.
  static bool enabled();
  ~TestHook();

  // Starts listening; the error text when the socket cannot be opened.
  platform::Status start(HookHandler handler);

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                              gpointer self);
  HookHandler handler_;
  GSocketService* service_ = nullptr;
  std::string path_;
};

}  // namespace korvel::gtk
