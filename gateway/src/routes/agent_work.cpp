// Agent work the stand-in does not generate yet: tasks, mentions, connections,
// projects and the morning briefing. The lists read their collections, so a
// later feature (or a test) that stores records there is served at once.
#include "routes/routes.h"

namespace korvel::routes {

namespace {
Json records(store::Store& store, const char* collection) {
  Json list = Json::array();
  for (const auto& r : store.list(collection)) list.push_back(r.data);
  return list;
}
}  // namespace

void register_agent_work(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;
  router.get("/api/agent-tasks", [&store](Request&) {
    return http::ok_response({{"tasks", records(store, kAgentTasks)}});
  });
  router.get("/api/mentions", [&store](Request&) {
    return http::ok_response({{"items", records(store, "mentions")}});
  });
  router.get("/api/mentions/count", [&store](Request&) {
    return http::ok_response({{"count", store.count("mentions")}});
  });
  router.get("/api/connections", [&store](Request&) {
    return http::ok_response(
        {{"connections", records(store, "connections")}, {"providers", Json::array()}});
  });
  router.get("/api/projects", [&store](Request&) {
    return http::ok_response({{"projects", records(store, "projects")}});
  });
  router.get("/api/morning/latest", [](Request&) {
    return http::ok_response({{"briefing", nullptr}});
  });
}

}  // namespace korvel::routes
