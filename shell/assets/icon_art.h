// The Korvel mark drawn in code: a ring with a dot inside, anti-aliased.
#pragma once

#include <cstdint>
#include <vector>

namespace korvel::assets {

// Straight (not premultiplied) RGBA pixels, row by row.
struct Rgba {
  std::uint8_t r, g, b, a;
};

// The tray image: the mark in black on transparent, 44 x 44 pixels
// (7,744 bytes); the tray draws it from its alpha channel.
inline constexpr int kTrayIconSize = 44;
std::vector<std::uint8_t> tray_icon_rgba();

// The application icon at any size: a white mark on a green rounded square.
std::vector<std::uint8_t> app_icon_rgba(int size);

// The web app's maskable icon: the mark on a full-bleed green square, kept
// inside the central circle that every launcher mask leaves visible.
std::vector<std::uint8_t> maskable_icon_rgba(int size);

// The tray image in a given colour (for trays that show it as it is).
std::vector<std::uint8_t> mark_rgba(int size, Rgba colour);

}  // namespace korvel::assets
