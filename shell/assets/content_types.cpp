/*
 * Maps a served file's name to a MIME type by looking up its lowercased extension in a fixed
 * table, with "application/octet-stream" as the fallback.
 */
#include "content_types.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace korvel::assets {
namespace {

// Keys are lowercase and carry no dot, and several extensions share one type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
    {"html", "text/html"},        {"htm", "text/html"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"css", "text/css"},          {"json", "application/json"},
    {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
    {"png", "image/png"},         {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},      {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"},       {"woff", "font/woff"},
    {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
    {"otf", "font/otf"},          {"txt", "text/plain"},
    {"wasm", "application/wasm"}, {"xml", "application/xml"},
}};

}  // namespace

// Only the text after the last slash counts, so "dir.d/noext" has no extension; the last dot wins,
// so "archive.tar.unknown" looks up "unknown". A name ending in a dot falls back.
std::string_view content_type_for(std::string_view file_name) {
  const auto slash = file_name.find_last_of('/');
  const auto base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == base.size()) return "application/octet-stream";
  std::string ext(base.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [known, type] : kTypes) {
    if (known == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace korvel::assets
