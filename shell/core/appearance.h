// The windows' appearance before their pages paint: the theme the interface
// last chose (kept by the shell between runs) and the background colour each
// window shows until its page has drawn.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel::shell {

enum class ThemeChoice { System, Light, Dark };

// The kept choice: "light", "dark" or "system" (surrounding space ignored);
// anything else, a missing or damaged file included, follows the system.
ThemeChoice parse_theme_choice(std::string_view text);
std::string_view theme_choice_name(ThemeChoice choice);

// Whether the choice paints dark, given the desktop's own scheme.
bool paints_dark(ThemeChoice choice, bool system_dark);

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The colour a window shows before its page paints: the interface's page
// background in that theme. A transparent window (the palette) stays clear:
// its page draws its own panel, and WebKit's accelerated drawing shows an
// opaque background on a window with an alpha channel as black.
Rgba window_background(bool transparent, bool dark);

}  // namespace korvel::shell
