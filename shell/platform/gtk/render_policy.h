// How web content is composited. With no GPU to use (no render node, a
// software OpenGL such as llvmpipe, an X server without DRI like Xvfb)
// WebKit's accelerated compositing only costs memory and CPU, so it is turned
// off; with a GPU WebKit keeps its own default.
//   KORVEL_HARDWARE_ACCELERATION=never|always|on-demand   overrides the choice
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace korvel::gtk {

// The policy to set on every web view; nothing when WebKit's default stays.
// Decided once, before the first web context is made: "never" also turns
// compositing off for the engine's processes (WEBKIT_DISABLE_COMPOSITING_MODE).
std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy();

// An override's value as a policy; nothing for an unknown word.
std::optional<WebKitHardwareAccelerationPolicy> parse_acceleration_policy(std::string_view word);

}  // namespace korvel::gtk
