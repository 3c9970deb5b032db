#include "http/static_files.h"

#include "http/file_paths.h"
#include "http/router.h"

namespace korvel::http {

namespace {

constexpr std::uintmax_t kMaxStaticFile = 64ull * 1024 * 1024;

// The relative file for a request path, or nothing when the path is not one
// the interface serves: "/" is the root document; top-level files and
// anything under "assets/"; no hidden names, no "." or ".." segments.
std::optional<fs::path> relative_file(const std::string& raw_path) {
  auto segments = split_path(raw_path);
  if (segments.size() == 1 && segments[0].empty()) return fs::path("index.html");
  fs::path rel;
  for (const auto& seg : segments) {
    auto decoded = percent_decode(seg, false);
    if (!decoded || decoded->empty()) return std::nullopt;
    if ((*decoded)[0] == '.') return std::nullopt;
    if (decoded->find_first_of(std::string("/\\\0", 3)) != std::string::npos) return std::nullopt;
    rel /= *decoded;
  }
  if (segments.size() > 1 && segments[0] != "assets") return std::nullopt;
  return rel;
}

}  // namespace

Response StaticFiles::serve(const Request& req) const {
  if (req.method != "GET" && req.method != "HEAD") {
    return error_response(405, "method not allowed");
  }
  auto rel = relative_file(req.path);
  if (!rel) return error_response(404, "not found");
  auto found = resolve_inside({ui_dir_}, ui_dir_ / *rel);
  if (found.result == FileLookup::outside) return error_response(403, "forbidden");
  if (found.result != FileLookup::ok) {
    if (*rel == "index.html") return error_response(404, "the interface has not been built");
    return error_response(404, "not found");
  }
  auto data = read_file(found.path, kMaxStaticFile);
  if (!data) return error_response(500, "cannot read file");
  Response res;
  res.content_type = content_type_for(found.path);
  res.body = std::move(*data);
  const bool hashed_asset = rel->begin()->string() == "assets";
  res.set_header("Cache-Control",
                 hashed_asset ? "public, max-age=31536000, immutable" : "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  return res;
}

}  // namespace korvel::http
