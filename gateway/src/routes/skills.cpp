// Skills: running a built-in or installed skill by its id.
#include "routes/routes.h"

namespace korvel::routes {

void register_skills(http::Router& router, app::Context& ctx) {
  router.post("/api/skill/{id}", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, true);
    if (body.failure) return *body.failure;
    const Json args = body.value.contains("args") ? body.value["args"] : Json::object();
    if (!args.is_object()) return http::error_response(400, "args must be an object");
    auto result = ctx.skill_runners.run(req.params["id"], args, skills::Trigger::request);
    if (!result) return http::error_response(404, "unknown skill");
    return http::json_response(200, result->to_json());
  });
}

}  // namespace korvel::routes
