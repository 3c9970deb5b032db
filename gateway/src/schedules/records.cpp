/*
 * Keeps schedules as JSON records in the store and implements the schedule-edit and
 * schedule-remove skills. schedule_json fills in id and default members for readers without
 * changing the stored data. seed_schedules puts the diary schedule in place once, guarded by a
 * marker record in the "app" collection. check_cron validates an expression with read_cron and
 * never_runs and returns it with its whitespace collapsed. edit_schedule stores that text together
 * with a next_run_at worked out in the zone, and iso_time formats instants as UTC text.
 */
#include "schedules/records.h"

#include <cstdio>
#include <sstream>

#include "schedules/cron.h"

namespace korvel::schedules {

namespace chr = std::chrono;

namespace {

constexpr const char* kApp = "app";
constexpr const char* kSeededMark = "schedules-seeded";

// Gives nothing when args is not an object, lacks the member or holds a non-string there, so a
// numeric id counts as missing.
std::optional<std::string> string_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
  return args[name].get<std::string>();
}

}  // namespace

// Extra members such as description, args and last_* pass through. id always comes from the
// record, and enabled defaults to true when it is missing or not a boolean.
Json schedule_json(const store::Record& record) {
  Json out = record.data.is_object() ? record.data : Json::object();
  out["id"] = record.id;
  if (!out.contains("enabled") || !out["enabled"].is_boolean()) out["enabled"] = true;
  if (!out.contains("skill") || !out["skill"].is_string()) out["skill"] = "";
  if (!out.contains("cron") || !out["cron"].is_string()) out["cron"] = "";
  return out;
}

Json list_schedules(store::Store& store) {
  Json out = Json::array();
  for (const auto& r : store.list(kSchedules)) out.push_back(schedule_json(r));
  return out;
}

void seed_schedules(store::Store& store) {
  // The marker, not the diary record, decides whether seeding happens. A diary schedule the user
  // removed is therefore not put back.
  if (store.get(kApp, kSeededMark)) return;
  store.transaction([&] {
    if (!store.get(kSchedules, kDiaryScheduleId)) {
      store.put(kSchedules, kDiaryScheduleId,
                {{"skill", "diary-write"},
                 {"cron", "50 23 * * *"},
                 {"enabled", true},
                 {"description", "Writes the day's log entry"}});
    }
    // Written in the same transaction as the diary record.
    store.put(kApp, kSeededMark, {{"seeded", true}});
  });
}

std::string iso_time(chr::system_clock::time_point t) {
  // The time of day is what remains after flooring to the day. For example, 07:30:00.250 prints
  // seconds 00 and subseconds 250.
  const auto ms = chr::floor<chr::milliseconds>(t);
  const auto day = chr::floor<chr::days>(ms);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss time{ms - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return buf;
}

CheckedCron check_cron(const std::string& text) {
  CronRead read = read_cron(text);
  if (!read.cron) return {{}, read.error};
  if (read.cron->never_runs())
    return {{}, "no date ever matches this expression, so it never runs"};
  // Collapses whitespace: "  0  7 * * 1 " becomes "0 7 * * 1".
  std::istringstream in(text);
  std::string field;
  std::string joined;
  while (in >> field) joined += (joined.empty() ? "" : " ") + field;
  return {joined, {}};
}

skills::RunResult edit_schedule(store::Store& store, const Zone& zone,
                                chr::system_clock::time_point now, const Json& args) {
  const auto id = string_arg(args, "id");
  if (!id || id->empty()) return skills::RunResult::failure("give the schedule's id", "error");
  const auto cron = string_arg(args, "cron");
  if (!cron) return skills::RunResult::failure("give the new cron expression", "error");
  auto record = store.get(kSchedules, *id);
  if (!record) return skills::RunResult::failure("no schedule with the id " + *id, "error");
  const CheckedCron checked = check_cron(*cron);
  if (!checked.error.empty())
    return skills::RunResult::failure("invalid cron expression: " + checked.error, "error");

  // Every other member of the stored data is kept. Only cron and next_run_at are replaced.
  Json data = record->data.is_object() ? record->data : Json::object();
  data["cron"] = checked.text;
  // Read through schedule_json, so a record with no enabled member counts as enabled.
  const bool enabled = schedule_json(*record)["enabled"].get<bool>();
  // check_cron already accepted this text, so the cron is present. The search starts at the
  // current whole second and gives a run strictly after it.
  const auto next = next_run(*read_cron(checked.text).cron, zone, chr::floor<chr::seconds>(now));
  // A disabled schedule, or one with no run in the search window, gets null.
  data["next_run_at"] = enabled && next ? Json(iso_time(*next)) : Json(nullptr);
  auto saved = store.put(kSchedules, *id, data);

  skills::RunResult result;
  result.summary = "The schedule " + *id + " now runs at \"" + checked.text + "\"";
  // The answer shows the record as saved, with defaults filled in.
  result.data = {{"schedule", schedule_json(saved)}};
  return result;
}

skills::RunResult remove_schedule(store::Store& store, const Json& args) {
  const auto id = string_arg(args, "id");
  if (!id || id->empty()) return skills::RunResult::failure("give the schedule's id", "error");
  // A false result from remove is reported as an unknown id.
  if (!store.remove(kSchedules, *id))
    return skills::RunResult::failure("no schedule with the id " + *id, "error");
  skills::RunResult result;
  result.summary = "The schedule " + *id + " was removed";
  result.data = {{"id", *id}};
  return result;
}

}  // namespace korvel::schedules
