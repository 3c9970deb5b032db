// Projects: one per local-project connection, with its linked work.
#include "routes/routes.h"

namespace korvel::routes {

void register_projects(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;
  router.get("/api/projects", [&store](Request&) {
    Json list = Json::array();
    for (const auto& r : store.list("projects")) list.push_back(r.data);
    return http::ok_response({{"projects", list}});
  });
}

}  // namespace korvel::routes
