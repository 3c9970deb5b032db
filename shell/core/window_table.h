// The two application windows, created at start-up from this table.
// Sizes are logical pixels.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowConfig {
  std::string_view label;
  // Page to load, relative to the application origin; the fragment picks the view.
  std::string_view document;
  std::string_view title;
  WindowSize size;
  std::optional<WindowSize> min_size;
  bool resizable = true;
  bool centered = false;     // centred on screen when created
  bool visible = true;       // shown at start
  bool decorations = true;   // standard title bar
  bool transparent = false;  // transparent background
  bool always_on_top = false;
  bool skip_taskbar = false;
  // When on, the window takes file drops natively; when off they reach the
  // page as HTML drag-and-drop events.
  bool native_file_drop = false;
  bool focus_when_shown = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool shadow = true;
  // Title-bar style is the standard one and the theme follows the system for both.
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kPaletteWindowLabel = "palette";

// Main window first, palette second.
const std::array<WindowConfig, 2>& window_table();

// Absolute address of a window's document, e.g. "korvel-app://localhost/index.html#palette".
std::string window_url(const WindowConfig& config);

}  // namespace korvel::shell
