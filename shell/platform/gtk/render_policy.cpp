#include "render_policy.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <filesystem>
#include <string>

#include "startup_trace.h"

namespace korvel::gtk {
namespace {

bool has_render_node() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// OpenGL would be drawn by the CPU: asked for, no GPU device, or an X server
// that offers no direct rendering (Xvfb, Xvnc).
bool software_rendering() {
  if (const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE"); forced && *forced && *forced != '0') {
    return true;
  }
  if (!has_render_node()) return true;
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int opcode = 0, event = 0, error = 0;
    return !XQueryExtension(x, "DRI3", &opcode, &event, &error) &&
           !XQueryExtension(x, "DRI2", &opcode, &event, &error);
  }
  return false;
}

}  // namespace

std::optional<WebKitHardwareAccelerationPolicy> parse_acceleration_policy(std::string_view word) {
  if (word == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (word == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (word == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  return std::nullopt;
}

std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy() {
  static const std::optional<WebKitHardwareAccelerationPolicy> policy = [] {
    std::optional<WebKitHardwareAccelerationPolicy> chosen;
    const char* forced = g_getenv("KORVEL_HARDWARE_ACCELERATION");
    if (forced && *forced) {
      chosen = parse_acceleration_policy(forced);
      if (!chosen) {
        g_warning("KORVEL_HARDWARE_ACCELERATION=%s is not one of never, always, on-demand: ignored",
                  forced);
      }
    }
    if (!chosen && software_rendering()) chosen = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (chosen == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
      // The policy alone still leaves the web process ready to composite
      // (about 6 MiB more of it under Xvfb); the engine's own switch, read
      // when it starts its processes, drops that too. A value already set
      // by the user stays.
      g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    }
    startup_trace(std::string("hardware acceleration ") +
                  (!chosen                                                 ? "default"
                   : *chosen == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER  ? "never"
                   : *chosen == WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS ? "always"
                                                                           : "on-demand"));
    return chosen;
  }();
  return policy;
}

}  // namespace korvel::gtk
