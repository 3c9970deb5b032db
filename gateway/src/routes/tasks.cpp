// Agent tasks: the board's records, their actions, runs, discussions and the
// morning briefing. The tasks module keeps the records; runs go through ctx.jobs.
#include <memory>

#include "routes/routes.h"
#include "tasks/service.h"

namespace korvel::routes {

namespace {
Response answer(const util::Outcome& out) {
  // A failed outcome becomes an error response with its own status and message; a good one becomes
  // 200 with its body.
  if (!out.good()) return http::error_response(out.status, out.error);
  return http::ok_response(out.body);
}
}  // namespace

void register_tasks(http::Router& router, app::Context& ctx) {
  // Every handler holds the service's shared pointer. listen_to_jobs is called once, before the
  // routes are added.
  auto service = std::make_shared<tasks::Service>(ctx);
  service->listen_to_jobs();

  router.get("/api/agent-tasks", [service](Request&) {
    return http::ok_response({{"tasks", service->list()}});
  });

  router.post("/api/agent-tasks/{id}/{action}", [service](Request& req) {
    // The body must be a JSON object; a parse failure is answered before the service sees the
    // request.
    auto body = http::parse_json_object(req);
    if (body.failure) return *body.failure;
    // Both the id and the action come from the path, and the service decides which actions exist
    // and what a bad one answers.
    return answer(service->act(req.params["id"], req.params["action"], body.value));
  });

  router.del("/api/agent-tasks/{id}",
             [service](Request& req) { return answer(service->remove(req.params["id"])); });

  router.get("/api/agent-tasks/{id}/discussion",
             [service](Request& req) { return answer(service->discussion(req.params["id"])); });

  router.get("/api/morning/latest", [service](Request&) {
    // The briefing is sent as the service gives it.
    return http::ok_response({{"briefing", service->latest_briefing()}});
  });

  router.post("/api/morning/generate", [service](Request& req) {
    auto body = http::parse_json_object(req);
    if (body.failure) return *body.failure;
    return answer(service->generate(body.value));
  });

  // These routes exist only when the configuration enables test hooks.
  if (ctx.config.test_hooks) {
    // How long a generation takes: {"delay_ms": N}.
    router.post("/api/_test/tasks/generation", [service](Request& req) {
      auto body = http::parse_json_object(req);
      if (body.failure) return *body.failure;
      auto it = body.value.find("delay_ms");
      // Only a non-negative integer passes: 0 is accepted, while -1, 1.5 and "100" are refused.
      if (it == body.value.end() || !it->is_number_integer() || it->get<long long>() < 0) {
        return http::error_response(400, "give delay_ms, a count of milliseconds");
      }
      service->set_generation_delay(std::chrono::milliseconds(it->get<long long>()));
      return http::ok_response();
    });
  }
}

}  // namespace korvel::routes
