// Start-up timestamps for the benches. Off unless the environment has
// KORVEL_TRACE_STARTUP=1; then each step prints one line to standard error:
//   korvel-trace <wall-clock ms since the epoch> <step>
#pragma once

#include <glib.h>

#include <cstdio>
#include <string_view>

namespace korvel::gtk {

inline bool startup_trace_on() {
  static const bool on = [] {
    const char* value = g_getenv("KORVEL_TRACE_STARTUP");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

inline void startup_trace(std::string_view step) {
  if (!startup_trace_on()) return;
  std::fprintf(stderr, "korvel-trace %lld %.*s\n", static_cast<long long>(g_get_real_time() / 1000),
               static_cast<int>(step.size()), step.data());
}

}  // namespace korvel::gtk
