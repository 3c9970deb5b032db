// Endpoints for interface tests, present only with --test-hooks: push frames
// to every live client, and wipe all data.
#include "routes/routes.h"

namespace korvel::routes {

void register_test_hooks(http::Router& router, app::Context& ctx) {
  router.post("/api/_test/emit", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    Json frames = body.value.contains("frames") ? body.value["frames"] : Json::array({body.value});
    if (!frames.is_array()) return http::error_response(400, "frames must be a list");
    for (const auto& f : frames) {
      if (!f.is_object() || !f.contains("type") || !f["type"].is_string())
        return http::error_response(400, "every frame needs a string type");
    }
    for (const auto& f : frames) ctx.hub.broadcast(f);
    return http::ok_response({{"delivered", frames.size()}, {"clients", ctx.hub.count()}});
  });
  router.post("/api/_test/reset", [&ctx](Request&) {
    ctx.agent.cancel_all();
    ctx.store.clear_all();
    ctx.seed_defaults();
    return http::ok_response();
  });
}

}  // namespace korvel::routes
