#include "schedules/scheduler.h"

#include <iostream>

#include "schedules/cron.h"
#include "schedules/records.h"

namespace korvel::schedules {

namespace chr = std::chrono;

namespace {

// Sets `key` and tells whether that changed the record.
bool set_member(Json& data, const char* key, Json value) {
  if (data.contains(key) && data[key] == value) return false;
  data[key] = std::move(value);
  return true;
}

}  // namespace

Scheduler::Scheduler(boost::asio::io_context& io, app::Clock& clock, store::Store& store,
                     skills::Runners& runners, std::unique_ptr<Zone> zone)
    : timer_(io), clock_(clock), store_(store), runners_(runners), zone_(std::move(zone)) {}

void Scheduler::start(chr::milliseconds period) {
  period_ = period;
  arm();
}

void Scheduler::arm() {
  timer_.expires_after(period_);
  timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    auto self = weak.lock();
    if (!self) return;
    try {
      self->check();
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: schedule check failed: " << e.what() << "\n";
    }
    self->arm();
  });
}

std::vector<std::string> Scheduler::check() {
  const Seconds now = chr::floor<chr::seconds>(clock_.now());
  // The first check, and a clock moved back, only look ahead from now.
  const Seconds since = last_check_ && *last_check_ <= now ? *last_check_ : now;
  last_check_ = now;
  seed_schedules(store_);

  std::vector<std::string> ran;
  for (const auto& record : store_.list(kSchedules)) {
    const Json shown = schedule_json(record);
    const std::string cron_text = shown["cron"].get<std::string>();
    const CronRead cron = read_cron(cron_text);
    Json data = record.data.is_object() ? record.data : Json::object();
    bool changed = false;

    if (!cron.cron) {
      changed |= set_member(data, "next_run_at", nullptr);
      changed |= set_member(data, "last_error", "invalid cron expression: " + cron.error);
      if (changed) store_.put(kSchedules, record.id, data);
      continue;
    }
    if (!shown["enabled"].get<bool>()) {
      if (set_member(data, "next_run_at", nullptr)) store_.put(kSchedules, record.id, data);
      continue;
    }

    const auto due = next_run(*cron.cron, *zone_, since);
    if (due && *due <= now) {
      const std::string skill = shown["skill"].get<std::string>();
      const Json args =
          data.contains("args") && data["args"].is_object() ? data["args"] : Json::object();
      auto result = runners_.run(skill, args, skills::Trigger::schedule);
      ran.push_back(record.id);
      // The skill may have changed or removed this very record.
      auto fresh = store_.get(kSchedules, record.id);
      if (!fresh) continue;
      data = fresh->data.is_object() ? fresh->data : Json::object();
      data["last_run_at"] = iso_time(now);
      if (!result) {
        data["last_status"] = "error";
        data["last_error"] = "no skill with the id " + skill;
      } else {
        data["last_status"] = result->ok ? result->status : "error";
        if (!result->ok || result->status == "error") {
          data["last_error"] = result->error.empty() ? result->summary : result->error;
        } else {
          data.erase("last_error");
        }
      }
      changed = true;
    }
    const auto next = next_run(*cron.cron, *zone_, now);
    changed |= set_member(data, "next_run_at", next ? Json(iso_time(*next)) : Json(nullptr));
    if (changed) store_.put(kSchedules, record.id, data);
  }
  return ran;
}

}  // namespace korvel::schedules
