/*
 * Turns the kept theme text into a ThemeChoice and back, decides from the choice and the desktop's
 * scheme whether a window paints dark, and picks the colour a window shows before its page draws;
 * parsing a name from theme_choice_name gives back the same choice for all three values.
 */
#include "appearance.h"

namespace korvel::shell {
namespace {

// The page backgrounds of the interface's light and dark themes.
constexpr Rgba kLightPage{0xf7, 0xf7, 0xf8, 0xff};
constexpr Rgba kDarkPage{0x1e, 0x1e, 0x1e, 0xff};
constexpr Rgba kClear{0, 0, 0, 0};

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  // Text made only of spaces, tabs and line breaks yields an empty view, which parses as System.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

ThemeChoice parse_theme_choice(std::string_view text) {
  const auto word = trimmed(text);
  if (word == "light") return ThemeChoice::Light;
  if (word == "dark") return ThemeChoice::Dark;
  return ThemeChoice::System;
}

std::string_view theme_choice_name(ThemeChoice choice) {
  switch (choice) {
    case ThemeChoice::Light:
      return "light";
    case ThemeChoice::Dark:
      return "dark";
    case ThemeChoice::System:
      break;
  }
  // Reached for System and for any value outside the enum, so no path returns an empty name.
  return "system";
}

bool paints_dark(ThemeChoice choice, bool system_dark) {
  return choice == ThemeChoice::Dark || (choice == ThemeChoice::System && system_dark);
}

Rgba window_background(bool transparent, bool dark) {
  // Transparency wins over the theme: a transparent window stays clear even when dark is true.
  if (transparent) return kClear;
  return dark ? kDarkPage : kLightPage;
}

}  // namespace korvel::shell
