// Skills: the list and details of built-in and custom skills, their runs,
// dashboards and notes, the template catalogue with import and update, and
// running any skill by its id.
#include <memory>

#include "routes/routes.h"
#include "skills/language.h"
#include "skills/registry.h"

namespace korvel::routes {

namespace {

// An outcome's answer, its skill and template texts in `lang`.
Response answer(const skills::Outcome& o, util::Lang lang = util::Lang::en) {
  // Only status 200 counts as success, and its body is translated into `lang` before it is sent.
  if (o.status == 200) {
    Json body = o.body;
    skills::translate_record(body, lang);
    return http::ok_response(body);
  }
  // On failure an object body keeps its own members and gains "ok": false and "error", overwriting
  // any members of those names; a body that is not an object, such as an array or null, is
  // replaced by a fresh object.
  Json body = o.body.is_object() ? o.body : Json::object();
  body["ok"] = false;
  body["error"] = o.error;
  return http::json_response(o.status, body);
}

}  // namespace

// Every handler captures the registry's shared pointer by value, so it lives as long as the router
// keeps them. Its clock callback captures ctx by reference, so ctx must outlive the registry.
void register_skills(http::Router& router, app::Context& ctx) {
  auto registry = std::make_shared<skills::Registry>(
      ctx.config.data_dir, ctx.store, ctx.skill_runners, [&ctx] { return ctx.clock.now(); });
  // Started before any route is added, so no request can reach a registry that has not started.
  registry->start();

  // Deferred: a skill that waits for a model answers when its result is there.
  router.add_deferred(
      "POST", "/api/skill/{id}", [&ctx](Request& req, std::function<void(Response)> reply) {
        auto body = http::parse_json_object(req, true);
        // A body that fails to parse is answered at once, and no skill is started.
        if (body.failure) return reply(*body.failure);
        // A missing "args" becomes an empty object. A present one that is not an object, such as a
        // list or a number, is refused with 400 on the next line.
        const Json args = body.value.contains("args") ? body.value["args"] : Json::object();
        if (!args.is_object()) return reply(http::error_response(400, "args must be an object"));
        // start answers false for an id no runner knows; a true answer means the callback will
        // deliver the result later.
        const bool known = ctx.skill_runners.start(
            req.params["id"], args, skills::Trigger::request, [reply](skills::RunResult result) {
              // The callback holds its own copy of `reply`, because it can run after this handler
              // has returned. settle turns a std::exception thrown while replying into a 500
              // answer.
              settle(reply, [&] { reply(http::json_response(200, result.to_json())); });
            });
        // Only an unknown id is answered here; a known skill is answered from the run's callback.
        if (!known) reply(http::error_response(404, "unknown skill"));
      });

  router.get("/api/skills", [registry](Request& req) {
    Json skills = registry->list();
    // Each record is translated for the language of the request's Accept-Language header.
    for (auto& s : skills) skills::translate_record(s, request_lang(req));
    return http::ok_response({{"skills", skills}});
  });
  router.get("/api/skills/{id}", [registry](Request& req) {
    return answer(registry->detail(req.params["id"]), request_lang(req));
  });
  router.del("/api/skills/{id}",
             [registry](Request& req) { return answer(registry->remove(req.params["id"])); });
  router.get("/api/skills/{id}/runs", [registry](Request& req) {
    // The limit is handed on as the raw query value, possibly absent; the registry decides how to
    // read it.
    return answer(registry->runs(req.params["id"], req.query_param("limit")));
  });
  router.get("/api/skills/{id}/view", [registry](Request& req) {
    return answer(registry->view(req.params["id"], req.query_param("from"), req.query_param("to"),
                                 req.query_param("limit")));
  });
  router.post("/api/skills/{id}/template-update", [registry](Request& req) {
    auto body = http::parse_json_object(req, true);
    if (body.failure) return *body.failure;
    // A missing "force" means false. A value such as "yes" or 1 is refused, because only a real
    // boolean is taken.
    const Json force = body.value.value("force", Json(false));
    if (!force.is_boolean()) return http::error_response(400, "force must be true or false");
    return answer(registry->update(req.params["id"], force.get<bool>()));
  });

  router.get("/api/skill-templates", [registry](Request& req) {
    Json templates = registry->templates();
    for (auto& t : templates) skills::translate_record(t, request_lang(req));
    return http::ok_response({{"templates", templates}});
  });
  router.get("/api/skill-templates/{id}", [registry](Request& req) {
    return answer(registry->template_detail(req.params["id"]), request_lang(req));
  });
  router.post("/api/skill-templates/{id}/import",
              [registry](Request& req) { return answer(registry->import(req.params["id"])); });

  router.get("/api/skill-outputs/{skill}/{file}", [registry](Request& req) {
    return answer(registry->output(req.params["skill"], req.params["file"]));
  });

  // These routes exist only when the configuration enables test hooks.
  if (ctx.config.test_hooks) {
    // Marks an installed skill as made from another template version, as if
    // the gateway had been updated since: {"id", "version"}.
    router.post("/api/_test/skills/installed-version", [registry](Request& req) {
      auto body = http::parse_json_object(req, false);
      if (body.failure) return *body.failure;
      const auto id = string_member(body.value, "id");
      const auto version = string_member(body.value, "version");
      // Both members must be strings: an id given as a number yields 400, the same as a missing
      // one.
      if (!id || !version) return http::error_response(400, "give id and version");
      // set_installed_version answers false when the id was not installed from a template, which
      // becomes 404.
      if (!registry->set_installed_version(*id, *version))
        return http::error_response(404, "not installed from a template");
      return http::ok_response();
    });
  }
}

}  // namespace korvel::routes
