// Opening links and paths (recorded, not executed: the stand-in has no
// desktop to open them on) and serving local files to the interface.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "http/file_paths.h"
#include "routes/routes.h"
#include "runner/jobs.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

constexpr std::size_t kMaxUrl = 4096;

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

namespace {

// The gateway's own files at the top of its data dir (access token, database,
// lock, log, pid) are never served, whoever asks: the data dir is shared for
// the files the agent writes (notes, outputs), not for these.
bool is_own_name(const std::string& name) {
  return name == "token" || name.rfind(".token-", 0) == 0 || name.rfind("gateway.", 0) == 0 ||
         name.rfind("devgateway.", 0) == 0;
}

// True when the opened file is one of those, under any name: a hard link to
// the token elsewhere in the shared folders is the same file.
bool is_gateway_own_file(const struct stat& opened, const std::filesystem::path& data_dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir, ec)) {
    if (!is_own_name(entry.path().filename().string())) continue;
    struct stat own {};
    if (::stat(entry.path().c_str(), &own) == 0 && own.st_dev == opened.st_dev &&
        own.st_ino == opened.st_ino)
      return true;
  }
  return ec.operator bool();  // a data dir that cannot be listed shares nothing
}

// The folders whose files the interface may read: the data and workspace
// folders, and the folder every run worked in (its worktree, or the project
// folder when it ran without one), where its report and changes are.
std::vector<std::filesystem::path> shared_roots(app::Context& ctx) {
  std::vector<std::filesystem::path> roots{ctx.config.data_dir, ctx.config.workspace_dir};
  for (const auto& job : ctx.store.list(runner::kRunnerJobs)) {
    const auto folder_of = [&job](const char* key) {
      const auto found = job.data.find(key);
      return found != job.data.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    std::string folder = folder_of("worktree_path");
    if (folder.empty()) folder = folder_of("project_path");
    // never the whole disk, whatever a record says
    if (!folder.empty() && folder[0] == '/' && !std::filesystem::path(folder).relative_path().empty())
      roots.emplace_back(folder);
  }
  return roots;
}

}  // namespace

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
    auto found = http::resolve_inside(shared_roots(ctx), path);
    switch (found.result) {
      case http::FileLookup::ok:
        break;
      case http::FileLookup::missing:
        return http::error_response(404, "file not found");
      default:
        return http::error_response(403, "this file is not shared");
    }
    // The checks and the answer are about the file as opened, whatever
    // happens to its name meanwhile.
    const int fd = ::open(found.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return http::error_response(404, "file not found");
    auto file = std::make_shared<http::FileStream>(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
      return http::error_response(403, "this file is not shared");
    if (is_gateway_own_file(st, ctx.config.data_dir))
      return http::error_response(403, "this file is not shared");
    Response res;
    res.content_type = http::content_type_for(found.path);
    res.file =
        std::make_shared<http::FileStream>(file->release(), static_cast<std::uint64_t>(st.st_size));
    // The file is shown on our origin: keep any script in it away from the interface.
    res.set_header("Content-Security-Policy", "sandbox");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    return res;
  });
}

}  // namespace korvel::routes
