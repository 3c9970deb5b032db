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
  std::string label;
  bool separator = false;
};

// How a shortcut is written for the user: macOS symbols ("⌘⇧Space") or the
// words other desktops use ("Ctrl+Shift+Space").
enum class KeyNotation { Mac, Words };

#if defined(__APPLE__)
inline constexpr KeyNotation kHostKeyNotation = KeyNotation::Mac;
#else
inline constexpr KeyNotation kHostKeyNotation = KeyNotation::Words;
#endif

// The palette shortcut, in the portable accelerator notation.
inline constexpr std::string_view kPaletteShortcut = "CmdOrCtrl+Shift+Space";

// In display order. The labels are fixed texts, whatever the interface
// language; the palette item names the shortcut in `notation`.
std::array<TrayMenuItem, 4> tray_menu(KeyNotation notation = kHostKeyNotation);

// A portable accelerator as a menu shows it. CmdOrCtrl is ⌘ on macOS and Ctrl
// elsewhere; modifiers come in one fixed order (⌘⌃⌥⇧, or
// Ctrl+Alt+Shift+Super) whatever their order in the text. Nothing when the
// text cannot be parsed (the rules of to_gtk_accelerator).
std::optional<std::string> shortcut_label(std::string_view accelerator, KeyNotation notation);

// Turns a portable accelerator ("CmdOrCtrl+Shift+Space") into the notation
// gtk_accelerator_parse() and keybinder understand on Linux ("<Ctrl><Shift>space").
// Tokens are separated by "+" and matched without regard to case; exactly one
// key must come last. Nothing when the text cannot be parsed.
std::optional<std::string> to_gtk_accelerator(std::string_view accelerator);

}  // namespace korvel::shell
