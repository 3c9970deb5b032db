// Data export and import. Both read or write the whole data folder, so their
// answers are made on a worker thread; after a restore the defaults the
// store needs are put back in place and the service restarts, so every
// client reconnects to the restored data.
#include <ctime>
#include <iostream>

#include "backup/data_backup.h"
#include "routes/routes.h"

namespace korvel::routes {

namespace {

// Local date and time as "20260131-091502".
std::string local_stamp(app::Clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::string iso_utc(app::Clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

Response answer(const util::Outcome& outcome) {
  if (!outcome.good()) return http::error_response(outcome.status, outcome.error);
  return http::ok_response(outcome.body);
}

}  // namespace

void register_backup(http::Router& router, app::Context& ctx) {
  router.add_long("POST", "/api/data/export", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, true);
    if (body.failure) return *body.failure;
    backup::ExportOptions o;
    auto out = body.value.find("out_file");
    if (out != body.value.end() && !out->is_null()) {
      if (!out->is_string()) return http::error_response(400, "out_file must be a path");
      if (!out->get<std::string>().empty()) o.out_file = out->get<std::string>();
    }
    const auto now = ctx.clock.now();
    o.data_dir = ctx.config.data_dir;
    o.default_name = "korvel-backup-" + local_stamp(now) + ".tar.gz";
    o.app_version = ctx.config.version;
    o.created_at = iso_utc(now);
    return answer(backup::export_data(o));
  });

  router.add_long("POST", "/api/data/import", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto path = string_member(body.value, "archive_path");
    if (!path || path->empty()) return http::error_response(400, "archive_path is required");
    backup::ImportOptions o;
    o.data_dir = ctx.config.data_dir;
    o.archive_path = *path;
    o.stamp = local_stamp(ctx.clock.now());
    // Writes are refused while the data is replaced; after that they go
    // to the restored data, which stays.
    if (ctx.restoring.exchange(true))
      return http::error_response(409, "a restore is already running");
    struct Clear {
      std::atomic<bool>& flag;
      ~Clear() { flag = false; }
    } clear{ctx.restoring};
    util::Outcome outcome = backup::import_data(o);
    if (!outcome.good()) return answer(outcome);
    Json members = outcome.body;
    members["restarting"] = true;
    members["dev_link"] = false;
    Response res = http::ok_response(members);
    // Runs on the network thread once the answer is out.
    res.after_send = [&ctx] {
      try {
        ctx.agent.cancel_all();
        ctx.seed_defaults();
      } catch (const std::exception& e) {
        std::cerr << "korvel-devgateway: after a restore: " << e.what() << std::endl;
      }
      if (ctx.restart_service) ctx.restart_service();
    };
    return res;
  });
}

}  // namespace korvel::routes
