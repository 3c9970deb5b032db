// Agent tasks: the board's records, their actions, discussions and the
// morning briefing. Runs go through ctx.jobs.
#include "routes/routes.h"

namespace korvel::routes {

void register_tasks(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;
  router.get("/api/agent-tasks", [&store](Request&) {
    Json list = Json::array();
    for (const auto& r : store.list(kAgentTasks)) list.push_back(r.data);
    return http::ok_response({{"tasks", list}});
  });
  router.get("/api/morning/latest", [](Request&) {
    return http::ok_response({{"briefing", nullptr}});
  });
}

}  // namespace korvel::routes
