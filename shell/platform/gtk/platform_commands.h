// The platform operations the interface calls through the bridge besides the
// shell commands: window:*, event:emit, dialog:*, opener:*, app:*,
// process:restart and notification:*.
#pragma once

#include <gio/gio.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bridge.h"
#include "gtk_desktop.h"
#include "theme.h"

namespace korvel::gtk {

class PlatformCommands {
 public:
  PlatformCommands(GtkDesktop& desktop, Bridge& bridge, Theme& theme, GApplication* app);

  // False when `command` is not one of these operations (nothing answered).
  bool handle(WebWindow& caller, const std::string& command, const nlohmann::json& args,
              const Answer& answer);

  // Sends an event to every window's page.
  void emit_all(std::string_view event, const nlohmann::json& payload);

 private:
  void window_request(WebWindow& caller, const std::string& command, const nlohmann::json& args,
                      const Answer& answer);
  void send_notification(const nlohmann::json& args, const Answer& answer);

  GtkDesktop& desktop_;
  Bridge& bridge_;
  Theme& theme_;
  GApplication* app_;
};

}  // namespace korvel::gtk
