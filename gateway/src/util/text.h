// Small text helpers shared by the handlers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::util {

// Trims ASCII white space at both ends.
std::string trim(std::string_view s);
// Collapses runs of white space into one blank and trims.
std::string collapse_space(std::string_view s);
// The first `max_chars` code points of a UTF-8 text followed by "…" when it is longer.
std::string shorten(std::string_view s, std::size_t max_chars);
// ASCII lower case (other bytes unchanged, so byte offsets stay valid).
std::string ascii_lower(std::string_view s);
// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string html_escape(std::string_view s);
// Moves an offset back to the start of a UTF-8 code point.
std::size_t utf8_floor(std::string_view s, std::size_t offset);

// A random identifier: prefix, time in base 36, "-", random base-36 characters.
std::string make_id(std::string_view prefix);
// `bytes` random bytes from the system's generator, as lower-case hex.
std::string random_hex(std::size_t bytes);

}  // namespace korvel::util
