// Runner jobs: the job records, terminal snapshots, input, resize and cancel.
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

// Largest piece of typed or pasted input accepted at once.
constexpr std::size_t kMaxInputPiece = 64 * 1024;

// Job ids as the runner makes them; checked after percent-decoding.
bool valid_job_id(const std::string& id) {
  // "." and ".." are made of allowed characters but are refused by name. '/' is outside the
  // allowed set, so an id stays within one path segment.
  if (id.empty() || id.size() > 100 || id == "." || id == "..") return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A failed Outcome becomes an error response with its own status and error text; a good one
// becomes an ok response with its body.
Response answer(const util::Outcome& out) {
  if (!out.good()) return http::error_response(out.status, out.error);
  return http::ok_response(out.body);
}

// A whole number member in [lo, hi]; nothing when absent, not an integer or outside.
std::optional<int> int_member(const Json& body, const char* name, int lo, int hi) {
  auto it = body.find(name);
  // Floats such as 80.0 are refused, because only integer JSON numbers pass.
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  // Read as long long before the range check, so a value too large for int fails the check instead
  // of being narrowed; for example, 5000000000 gives nothing.
  const auto v = it->get<long long>();
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

void register_runner_jobs(http::Router& router, app::Context& ctx) {
  // Shortens the echoed id to 60 characters.
  auto bad_id = [](const std::string& id) {
    return http::error_response(400, "invalid job id: " + util::shorten(id, 60));
  };

  router.get("/api/runner-jobs/{id}", [&ctx, bad_id](Request& req) {
    const std::string& id = req.params["id"];
    if (!valid_job_id(id)) return bad_id(id);
    auto job = ctx.jobs.job(id);
    if (!job)
      return http::json_response(404, {{"ok", false}, {"error", "unknown job"}, {"job", nullptr}});
    return http::ok_response({{"job", *job}});
  });

  router.post("/api/runner-jobs/{id}/cancel", [&ctx, bad_id](Request& req) {
    const std::string& id = req.params["id"];
    if (!valid_job_id(id)) return bad_id(id);
    return answer(ctx.jobs.cancel(id));
  });

  router.get("/api/runner-jobs/{id}/terminal", [&ctx, bad_id](Request& req) {
    const std::string& id = req.params["id"];
    if (!valid_job_id(id)) return bad_id(id);
    return answer(ctx.jobs.terminal(id));
  });

  router.post("/api/runner-jobs/{id}/terminal-input", [&ctx, bad_id](Request& req) {
    const std::string& id = req.params["id"];
    if (!valid_job_id(id)) return bad_id(id);
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto data = string_member(body.value, "data");
    if (!data) return http::error_response(400, "data must be a string");
    // The limit is counted in bytes of the decoded string; over 64 KiB gives 413.
    if (data->size() > kMaxInputPiece) return http::error_response(413, "input too long");
    return answer(ctx.jobs.input(id, *data));
  });

  router.post("/api/runner-jobs/{id}/terminal-resize", [&ctx, bad_id](Request& req) {
    const std::string& id = req.params["id"];
    if (!valid_job_id(id)) return bad_id(id);
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    // Both members must be present integers from 1 to runner::kMaxCells; if either fails, one
    // shared 400 is returned.
    auto cols = int_member(body.value, "cols", 1, runner::kMaxCells);
    auto rows = int_member(body.value, "rows", 1, runner::kMaxCells);
    if (!cols || !rows) {
      return http::error_response(400, "cols and rows must be whole numbers from 1 to " +
                                           std::to_string(runner::kMaxCells));
    }
    return answer(ctx.jobs.resize(id, *cols, *rows));
  });

  // The test route below is registered only when config.test_hooks is set.
  if (ctx.config.test_hooks) {
    // Starts a job directly, as a task's run would.
    router.post("/api/_test/runner/start", [&ctx](Request& req) {
      auto body = http::parse_json_object(req, false);
      if (body.failure) return *body.failure;
      runner::RunSpec spec;
      const Json& b = body.value;
      // Missing members fall back to task_id "task-test", provider "claude-code" and empty values
      // for the rest.
      spec.task_id = string_member(b, "task_id").value_or("task-test");
      spec.prompt = string_member(b, "prompt").value_or("");
      spec.project_path = string_member(b, "project_path").value_or("");
      spec.provider = string_member(b, "provider").value_or("claude-code");
      spec.model = string_member(b, "model").value_or("");
      spec.effort = string_member(b, "effort").value_or("");
      spec.previous_job = string_member(b, "previous_job").value_or("");
      return answer(ctx.jobs.start(spec));
    });
  }
}

}  // namespace korvel::routes
