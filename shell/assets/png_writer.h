// Minimal PNG encoder for 8-bit RGBA images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::assets {

// The PNG file for width x height straight RGBA pixels; empty on failure.
std::string encode_png(const std::vector<std::uint8_t>& rgba, int width, int height);

}  // namespace korvel::assets
