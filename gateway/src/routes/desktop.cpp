// Opening links and paths (recorded, not executed: the stand-in has no
// desktop to open them on) and serving local files to the interface.
#include "http/file_paths.h"
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

constexpr std::size_t kMaxUrl = 4096;
constexpr std::uintmax_t kMaxServedFile = 64ull * 1024 * 1024;

bool has_control_chars(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool valid_web_url(const std::string& url) {
  if (url.size() > kMaxUrl || has_control_chars(url) || url.find(' ') != std::string::npos)
    return false;
  std::string_view rest;
  if (url.rfind("https://", 0) == 0) {
    rest = std::string_view(url).substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = std::string_view(url).substr(7);
  } else {
    return false;
  }
  auto host_end = rest.find_first_of("/?#");
  return !rest.substr(0, host_end).empty();
}

}  // namespace

// The gateway's own files at the top of its data dir (access token, database,
// log, pid) are never served, whoever asks: the data dir is shared for the
// files the agent writes (notes, outputs), not for these.
static bool is_gateway_own_file(const std::filesystem::path& file,
                                const std::filesystem::path& data_dir) {
  std::error_code ec;
  const auto root = std::filesystem::weakly_canonical(data_dir, ec);
  if (ec || file.parent_path() != root) return false;
  const std::string name = file.filename().string();
  return name == "token" || name.rfind("gateway.db", 0) == 0 || name.rfind("devgateway.", 0) == 0;
}

void register_desktop(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;

  router.post("/api/open-url", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string url = string_member(body.value, "url").value_or("");
    if (!valid_web_url(url)) return http::error_response(400, "only http(s) urls are allowed");
    store.put("opened", util::make_id("open-"), {{"kind", "url"}, {"target", url}});
    return http::ok_response();
  });

  router.post("/api/open-path", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string path = string_member(body.value, "path").value_or("");
    if (path.empty() || path[0] != '/' || path.size() > kMaxUrl || has_control_chars(path))
      return http::error_response(400, "path must be an absolute path");
    store.put("opened", util::make_id("open-"), {{"kind", "path"}, {"target", path}});
    return http::ok_response();
  });

  router.get("/api/file", [&ctx](Request& req) {
    const std::string path = req.query_param("path").value_or("");
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
      return http::error_response(400, "path must be an absolute path");
    auto found = http::resolve_inside({ctx.config.data_dir, ctx.config.workspace_dir}, path);
    switch (found.result) {
      case http::FileLookup::ok:
        break;
      case http::FileLookup::missing:
        return http::error_response(404, "file not found");
      default:
        return http::error_response(403, "this file is not shared");
    }
    if (is_gateway_own_file(found.path, ctx.config.data_dir))
      return http::error_response(403, "this file is not shared");
    auto data = http::read_file(found.path, kMaxServedFile);
    if (!data) return http::error_response(413, "file cannot be served");
    Response res;
    res.content_type = http::content_type_for(found.path);
    res.body = std::move(*data);
    // The file is shown on our origin: keep any script in it away from the interface.
    res.set_header("Content-Security-Policy", "sandbox");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    return res;
  });
}

}  // namespace korvel::routes
