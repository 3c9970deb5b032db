// Connections: local projects, outside services and chat channels.
#include "routes/routes.h"

namespace korvel::routes {

void register_connections(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;
  router.get("/api/connections", [&store](Request&) {
    Json list = Json::array();
    for (const auto& r : store.list("connections")) list.push_back(r.data);
    return http::ok_response({{"connections", list}, {"providers", Json::array()}});
  });
}

}  // namespace korvel::routes
