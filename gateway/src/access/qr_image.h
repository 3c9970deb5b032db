// A QR code of a text as an SVG image, handed to the page as a data URL.
#pragma once

#include <optional>
#include <string>

namespace korvel::access {

// The SVG document of the QR code for `text` (error correction level M,
// four modules of quiet zone); nothing when the text does not fit a code.
std::optional<std::string> qr_svg(const std::string& text);

// "data:image/svg+xml;base64,..." of qr_svg(text); empty when it has none.
std::string qr_data_url(const std::string& text);

std::string base64(const std::string& bytes);

}  // namespace korvel::access
