/*
 * Turns request paths into embedded assets and unpacks them. normalize_path strips the query, the
 * fragment and leading slashes, percent-decodes, and refuses names that could step outside the
 * table. find compares that name exactly against each asset path, and inflate expands the zlib
 * stream to its declared size. page_policy chains both to read "csp.txt" as one header value.
 */
#include <zlib.h>

#include <algorithm>

#include "assets.h"

namespace korvel::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> normalize_path(std::string_view request_path) {
  const auto cut = request_path.find_first_of("?#");
  if (cut != std::string_view::npos) request_path = request_path.substr(0, cut);
  while (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  // "/", "" and "///" all name the root document.
  if (request_path.empty()) return std::string("index.html");

  std::string decoded;
  decoded.reserve(request_path.size());
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    const char c = request_path[i];
    if (c != '%') {
      decoded.push_back(c);
      continue;
    }
    // An escape needs two more characters: in "cut%4" the % sits at index 3 of 5, and 3 + 2 >= 5
    // refuses it.
    if (i + 2 >= request_path.size()) return std::nullopt;
    const int hi = hex_value(request_path[i + 1]);
    const int lo = hex_value(request_path[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (decoded.find('\0') != std::string::npos) return std::nullopt;

  // Segments are checked after decoding, so "%2e%2e" counts as ".."; a trailing slash leaves an
  // empty last segment, so "assets/" is refused.
  std::string_view rest = decoded;
  while (true) {
    const auto slash = rest.find('/');
    const auto segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return decoded;
}

const Asset* find(std::span<const Asset> table, std::string_view request_path) {
  const auto name = normalize_path(request_path);
  if (!name) return nullptr;
  // A linear scan with a byte-for-byte match, so "/INDEX.HTML" finds nothing.
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const Asset& asset) { return asset.path == *name; });
  return it == table.end() ? nullptr : &*it;
}

std::optional<std::string> inflate(const Asset& asset) {
  std::string out(asset.size, '\0');
  uLongf out_size = static_cast<uLongf>(asset.size);
  // uncompress() refuses a null destination even for empty files.
  unsigned char empty = 0;
  // An empty file is inflated into a one-byte scratch buffer and must report zero bytes written.
  auto* dest = asset.size == 0 ? &empty : reinterpret_cast<Bytef*>(out.data());
  if (asset.size == 0) out_size = 1;
  const int rc = uncompress(dest, &out_size, asset.data, static_cast<uLong>(asset.compressed_size));
  // Any zlib error, or a length other than the declared size, gives nothing; a declared size that
  // is too small fails for lack of room.
  if (rc != Z_OK || (asset.size != 0 && out_size != asset.size) ||
      (asset.size == 0 && out_size != 0))
    return std::nullopt;
  return out;
}

std::optional<std::string> page_policy(std::span<const Asset> table) {
  const Asset* file = find(table, "/csp.txt");
  if (file == nullptr) return std::nullopt;
  auto text = inflate(*file);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' '))
    text->pop_back();
  if (text->empty()) return std::nullopt;
  // Any control byte that remains, such as an inner CR LF or a tab, is refused so the text stays
  // one header line.
  const bool header_safe = std::none_of(text->begin(), text->end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (!header_safe) return std::nullopt;
  return text;
}

}  // namespace korvel::assets
