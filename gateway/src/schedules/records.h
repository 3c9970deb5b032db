// Schedule records in the store's "schedules" collection, and the built-in
// skills that change them. Other modules (skill templates) may write records
// here too, so every reader goes back to the store.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "schedules/zone.h"
#include "skills/runners.h"
#include "store/store.h"

namespace korvel::schedules {

using Json = nlohmann::json;

inline constexpr const char* kSchedules = "schedules";

// The daily diary run put in place on a new store.
inline constexpr const char* kDiaryScheduleId = "diary-daily";

// A record as the interface sees it: {"id", "skill", "cron", "enabled", ...}.
Json schedule_json(const store::Record& record);
Json list_schedules(store::Store& store);

// Puts the diary's daily schedule in place once per store (again after the
// store was wiped, never again after it was deleted).
void seed_schedules(store::Store& store);

// "2026-03-08T07:30:00.000Z"
std::string iso_time(std::chrono::system_clock::time_point t);

// schedule-edit {id, cron}: a new time for a schedule; the expression is
// checked and kept as written (its fields joined by single spaces).
skills::RunResult edit_schedule(store::Store& store, const Zone& zone,
                                std::chrono::system_clock::time_point now, const Json& args);
// schedule-remove {id}
skills::RunResult remove_schedule(store::Store& store, const Json& args);

// The text of a checked expression, or an error text.
struct CheckedCron {
  std::string text;
  std::string error;
};
CheckedCron check_cron(const std::string& text);

}  // namespace korvel::schedules
