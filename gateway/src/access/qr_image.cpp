/*
 * Turns a text into a QR code image. qr_svg encodes the text with libqrencode at error correction
 * level M. It draws each dark module as a one-unit square in a single SVG path, shifted by a
 * four-module quiet zone. qr_data_url wraps that SVG in a base64 data URL using the base64 encoder
 * at the end. The QRcode from the library is held by a unique_ptr whose deleter frees it, so every
 * return path releases it.
 */
#include "access/qr_image.h"

#include <qrencode.h>

#include <memory>

namespace korvel::access {

namespace {
struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};
constexpr int kQuietZone = 4;
}  // namespace

std::optional<std::string> qr_svg(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Version 0 lets the library pick the smallest version that fits. A null result, such as a text
  // too long for any code, becomes nullopt.
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M));
  if (!code) return std::nullopt;
  const int width = code->width;
  // For a 21-module code the canvas is 21 + 2*4 = 29 units on each side.
  const int size = width + 2 * kQuietZone;
  std::string path;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bit 0 of each byte tells whether the module is dark.
      if ((code->data[y * width + x] & 1) == 0) continue;
      // Each dark module becomes a closed 1x1 subpath at its shifted position; module (0,0) gives
      // "M4 4h1v1h-1z". All squares share one path element.
      path +=
          "M" + std::to_string(x + kQuietZone) + " " + std::to_string(y + kQuietZone) + "h1v1h-1z";
    }
  }
  // The viewBox, width and height are the same number, so one module is one unit. The white rect
  // also fills the quiet zone.
  const std::string dim = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + dim + " " + dim +
         "\" width=\"" + dim + "\" height=\"" + dim +
         "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
         "fill=\"#fff\"/><path fill=\"#000\" d=\"" +
         path + "\"/></svg>";
}

std::string qr_data_url(const std::string& text) {
  auto svg = qr_svg(text);
  if (!svg) return {};
  return "data:image/svg+xml;base64," + base64(*svg);
}

// Uses the standard alphabet with '=' padding. Each 3 bytes become 4 characters, so the output is
// ceil(n/3)*4 long, which the reserve computes.
std::string base64(const std::string& bytes) {
  static const char* const kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes remain. "M" (0x4D) gives "TQ==" and "Ma" gives "TWE=". The third character is
  // real only when a second byte exists.
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace korvel::access
