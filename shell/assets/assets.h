// The built interface, carried compressed inside the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::assets {

struct Asset {
  std::string_view path;          // relative to the origin's root, e.g. "assets/index-x.js"
  std::string_view content_type;  // MIME type
  const unsigned char* data;      // zlib stream
  std::size_t compressed_size;
  std::size_t size;  // size once inflated
};

// Every embedded file, sorted by path (generated at build time).
std::span<const Asset> embedded();

// Turns the path of a request ("/", "/index.html", "/assets/a%20b.js") into
// the name of an embedded file; nothing for paths that cannot name one
// (bad percent escapes, "." or ".." segments, empty segments).
std::optional<std::string> normalize_path(std::string_view request_path);

// The asset a request path names in this table, or nullptr.
const Asset* find(std::span<const Asset> table, std::string_view request_path);

// The file's bytes; nothing when the stored stream is damaged.
std::optional<std::string> inflate(const Asset& asset);

// The Content-Security-Policy the interface build wrote beside the root
// document ("csp.txt"), as one header value; nothing when the table has none
// or its text could not be sent as a header.
std::optional<std::string> page_policy(std::span<const Asset> table);

}  // namespace korvel::assets
