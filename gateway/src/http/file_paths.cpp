/*
 * Maps a requested path to a real file under allowed roots, picks a content type from the file's
 * extension, and reads whole files under a size cap. resolve_inside canonicalizes the candidate
 * and each root, so symbolic links and ".." are resolved before path_within compares the two
 * component by component, and only then checks that the file is regular. content_type_for and
 * read_file take any path and check no roots themselves.
 */
#include "http/file_paths.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>

namespace korvel::http {

// Components are compared whole, so "/data/a" does not contain "/data/ab" the way a plain string
// prefix test would.
bool path_within(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

ResolvedFile resolve_inside(const std::vector<fs::path>& roots, const fs::path& candidate) {
  std::error_code ec;
  // canonical fails when the file or any link target does not exist; that is reported as missing
  // before any root is checked.
  fs::path real = fs::canonical(candidate, ec);
  if (ec) return {FileLookup::missing, {}};
  bool inside = false;
  for (const auto& root : roots) {
    // A root that cannot be resolved is skipped instead of failing the whole lookup.
    fs::path real_root = fs::canonical(root, ec);
    if (ec) continue;
    if (path_within(real_root, real)) {
      inside = true;
      break;
    }
  }
  if (!inside) return {FileLookup::outside, {}};
  // Directories and other non-regular entries inside a root give not_regular; on success the
  // canonical path is returned, not the candidate.
  if (!fs::is_regular_file(real, ec)) return {FileLookup::not_regular, {}};
  return {FileLookup::ok, real};
}

std::string content_type_for(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".log", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".markdown", "text/markdown; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".yaml", "text/yaml; charset=utf-8"},
      {".yml", "text/yaml; charset=utf-8"},
      {".xml", "application/xml"},
      {".pdf", "application/pdf"},
      {".ts", "text/plain; charset=utf-8"},
      {".tsx", "text/plain; charset=utf-8"},
      {".jsx", "text/plain; charset=utf-8"},
      {".py", "text/plain; charset=utf-8"},
      {".sh", "text/plain; charset=utf-8"},
      {".gz", "application/gzip"},
      {".zip", "application/zip"},
  };
  // Only the last extension counts, matched case-insensitively: "Photo.JPG" gives "image/jpeg",
  // "a.tar.gz" gives "application/gzip", and no extension gives octet-stream.
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<std::string> read_file(const fs::path& file, std::uintmax_t max_bytes) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  // The size is checked before opening, so a file over max_bytes is never read.
  if (ec || size > max_bytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() marks a real read error; reaching end of file is the normal end and is not treated as
  // failure.
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace korvel::http
