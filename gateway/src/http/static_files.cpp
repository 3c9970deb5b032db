#include "http/static_files.h"

#include "http/file_paths.h"
#include "http/router.h"

namespace korvel::http {

namespace {

constexpr std::uintmax_t kMaxStaticFile = 64ull * 1024 * 1024;
constexpr std::uintmax_t kMaxPolicy = 16 * 1024;
constexpr const char* kPolicyFile = "csp.txt";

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

// The Content-Security-Policy the interface build wrote beside the root
// document, as one header line; nothing when it is missing or could not be
// sent as a header (the document still carries the same policy in a meta
// element).
std::optional<std::string> page_policy(const fs::path& ui_dir) {
  auto found = resolve_inside({ui_dir}, ui_dir / kPolicyFile);
  if (found.result != FileLookup::ok) return std::nullopt;
  auto text = read_file(found.path, kMaxPolicy);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' '))
    text->pop_back();
  if (text->empty()) return std::nullopt;
  for (const unsigned char c : *text) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  return text;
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
  if (*rel == "index.html") {
    if (auto policy = page_policy(ui_dir_)) res.set_header("Content-Security-Policy", *policy);
  }
  return res;
}

}  // namespace korvel::http
