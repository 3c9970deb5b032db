// Schedules: the list, the built-in skills that change a schedule, and the
// scheduler that runs them in the machine's local time.
#include <boost/asio/io_context.hpp>

#include "routes/routes.h"
#include "schedules/records.h"
#include "schedules/scheduler.h"

namespace korvel::routes {

namespace {
constexpr std::chrono::milliseconds kCheckPeriod{1000};

bool valid_schedule_id(const std::string& id) {
  if (id.empty() || id.size() > 100) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return id != "." && id != "..";
}
}  // namespace

void register_schedules(http::Router& router, app::Context& ctx) {
  schedules::seed_schedules(ctx.store);
  auto scheduler = std::make_shared<schedules::Scheduler>(
      ctx.io, ctx.clock, ctx.store, ctx.skill_runners, schedules::system_zone());
  scheduler->start(kCheckPeriod);

  router.get("/api/schedules", [&ctx](Request&) {
    schedules::seed_schedules(ctx.store);
    return http::ok_response({{"schedules", schedules::list_schedules(ctx.store)}});
  });

  ctx.skill_runners.add("schedule-list", [&ctx](const Json&) {
    schedules::seed_schedules(ctx.store);
    skills::RunResult r;
    Json list = schedules::list_schedules(ctx.store);
    r.summary = std::to_string(list.size()) + " schedules";
    r.data = {{"schedules", std::move(list)}};
    return r;
  });
  ctx.skill_runners.add("schedule-edit", [&ctx, scheduler](const Json& args) {
    return schedules::edit_schedule(ctx.store, scheduler->zone(), ctx.clock.now(), args);
  });
  ctx.skill_runners.add("schedule-remove", [&ctx](const Json& args) {
    return schedules::remove_schedule(ctx.store, args);
  });

  if (!ctx.config.test_hooks) return;
  // Runs the scheduler's check at once instead of waiting for its timer.
  router.post("/api/_test/schedules/check", [scheduler](Request&) {
    return http::ok_response({{"ran", scheduler->check()}});
  });
  // Puts a schedule in place as the agent or a skill template would:
  // {id, skill, cron, enabled?, description?, args?}. The expression is kept as given.
  router.post("/api/_test/schedules", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string id = string_member(body.value, "id").value_or("");
    if (!valid_schedule_id(id))
      return http::error_response(400, "give a schedule id of letters, digits, '-', '_' or '.'");
    Json data = {{"skill", string_member(body.value, "skill").value_or("")},
                 {"cron", string_member(body.value, "cron").value_or("")},
                 {"enabled", !body.value.contains("enabled") || body.value["enabled"] != false}};
    if (auto d = string_member(body.value, "description")) data["description"] = *d;
    if (body.value.contains("args")) {
      if (!body.value["args"].is_object())
        return http::error_response(400, "args must be an object");
      data["args"] = body.value["args"];
    }
    auto saved = ctx.store.put(schedules::kSchedules, id, data);
    return http::ok_response({{"schedule", schedules::schedule_json(saved)}});
  });
}

}  // namespace korvel::routes
