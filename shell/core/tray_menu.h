// The tray icon's menu and the system-wide shortcut.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

inline constexpr std::string_view kTrayId = "korvel-tray";

inline constexpr std::string_view kMenuShowMain = "show_main";
inline constexpr std::string_view kMenuTogglePalette = "toggle_palette";
inline constexpr std::string_view kMenuQuit = "quit";

// One entry of the tray menu. A separator has an empty id and label. Every
// item is enabled and carries no keyboard accelerator.
struct TrayMenuItem {
  std::string_view id;
  std::string_view label;
  bool separator = false;
};

// In display order. The labels are fixed texts, whatever the interface language.
const std::array<TrayMenuItem, 4>& tray_menu();

// The palette shortcut, in the portable accelerator notation.
inline constexpr std::string_view kPaletteShortcut = "CmdOrCtrl+Shift+Space";

// Turns a portable accelerator ("CmdOrCtrl+Shift+Space") into the notation
// gtk_accelerator_parse() and keybinder understand on Linux ("<Ctrl><Shift>space").
// Tokens are separated by "+" and matched without regard to case; exactly one
// key must come last. Nothing when the text cannot be parsed.
std::optional<std::string> to_gtk_accelerator(std::string_view accelerator);

}  // namespace korvel::shell
