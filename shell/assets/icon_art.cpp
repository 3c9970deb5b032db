#include "icon_art.h"

#include <algorithm>
#include <cmath>

namespace korvel::assets {
namespace {

// Coverage of a pixel by a shape with signed distance d (negative inside).
double coverage(double d) { return std::clamp(0.5 - d, 0.0, 1.0); }

// Signed distance of the mark (ring plus centre dot) in a unit square.
double mark_distance(double x, double y) {
  const double r = std::hypot(x - 0.5, y - 0.5);
  const double ring = std::abs(r - 0.36) - 0.07;
  const double dot = r - 0.13;
  return std::min(ring, dot);
}

double rounded_square_distance(double x, double y, double radius) {
  const double qx = std::abs(x - 0.5) - (0.5 - radius);
  const double qy = std::abs(y - 0.5) - (0.5 - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

void put(std::vector<std::uint8_t>& out, Rgba c) { out.insert(out.end(), {c.r, c.g, c.b, c.a}); }

}  // namespace

std::vector<std::uint8_t> mark_rgba(int size, Rgba colour) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = mark_distance((x + 0.5) / size, (y + 0.5) / size) * size;
      const auto alpha = static_cast<std::uint8_t>(std::lround(coverage(d) * colour.a));
      put(out, {colour.r, colour.g, colour.b, alpha});
    }
  }
  return out;
}

std::vector<std::uint8_t> tray_icon_rgba() { return mark_rgba(kTrayIconSize, {0, 0, 0, 255}); }

std::vector<std::uint8_t> app_icon_rgba(int size) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size) * size * 4);
  const double inset = 0.08;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size;
      const double v = (y + 0.5) / size;
      const double bg = coverage(rounded_square_distance(u, v, 0.22) * size);
      // The mark sits inside the square with a margin.
      const double mu = (u - inset) / (1 - 2 * inset);
      const double mv = (v - inset) / (1 - 2 * inset);
      const double fg = coverage(mark_distance(mu, mv) * size * (1 - 2 * inset));
      const double r = 0x23 + (255 - 0x23) * fg;
      const double g = 0x8a + (255 - 0x8a) * fg;
      const double b = 0x52 + (255 - 0x52) * fg;
      put(out,
          {static_cast<std::uint8_t>(std::lround(r)), static_cast<std::uint8_t>(std::lround(g)),
           static_cast<std::uint8_t>(std::lround(b)),
           static_cast<std::uint8_t>(std::lround(bg * 255))});
    }
  }
  return out;
}

std::vector<std::uint8_t> maskable_icon_rgba(int size) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size) * size * 4);
  // Masks may cut everything outside a circle of 40 % of the size around the
  // centre; the mark's outer edge (0.43 of its square) stays well inside it.
  const double inset = 0.16;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double mu = ((x + 0.5) / size - inset) / (1 - 2 * inset);
      const double mv = ((y + 0.5) / size - inset) / (1 - 2 * inset);
      const double fg = coverage(mark_distance(mu, mv) * size * (1 - 2 * inset));
      put(out, {static_cast<std::uint8_t>(std::lround(0x23 + (255 - 0x23) * fg)),
                static_cast<std::uint8_t>(std::lround(0x8a + (255 - 0x8a) * fg)),
                static_cast<std::uint8_t>(std::lround(0x52 + (255 - 0x52) * fg)), 255});
    }
  }
  return out;
}

}  // namespace korvel::assets
