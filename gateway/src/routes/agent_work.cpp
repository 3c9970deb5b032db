// The mentions inbox. The lists read their collection, so a test that stores
// records there is served at once.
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
  router.get("/api/mentions", [&store](Request&) {
    return http::ok_response({{"items", records(store, "mentions")}});
  });
  router.get("/api/mentions/count", [&store](Request&) {
    return http::ok_response({{"count", store.count("mentions")}});
  });
}

}  // namespace korvel::routes
