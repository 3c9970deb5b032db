// Five-field cron expressions (minute, hour, day of month, month, day of
// week): reading them with every field checked, and finding the next run in
// a zone's local time.
#pragma once

#include <bitset>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "schedules/zone.h"

namespace korvel::schedules {

struct Cron {
  std::bitset<60> minutes;
  std::bitset<24> hours;
  std::bitset<32> days;     // 1..31
  std::bitset<13> months;   // 1..12
  std::bitset<7> weekdays;  // 0 Sunday .. 6; 7 is read as Sunday
  // A day field written from "*" ("*" or "*/n"). When both day fields are
  // restricted a day matches either of them; otherwise it must match both.
  bool any_day = true;
  bool any_weekday = true;

  bool matches_day(std::chrono::sys_days day) const;
  // True when no date can ever match (such as the 31st of February).
  bool never_runs() const;
};

struct CronRead {
  std::optional<Cron> cron;
  std::string error;  // set when cron is empty
};

// Numbers only: "*", "n", "a-b", "*/n", "a-b/n" and comma lists of them.
CronRead read_cron(std::string_view text);

// The first run strictly after `after`, or nothing when there is none within
// the next nine years (an expression that never matches ends the search there).
std::optional<Seconds> next_run(const Cron& cron, const Zone& zone, Seconds after);

}  // namespace korvel::schedules
