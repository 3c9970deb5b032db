// Local wall-clock time for schedules: the offset from UTC a zone has at an
// instant, and the instant a wall-clock reading names, including the hour
// skipped and the hour repeated when daylight saving time starts and ends.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

namespace korvel::schedules {

using Seconds = std::chrono::sys_seconds;

class Zone {
 public:
  virtual ~Zone() = default;
  // Seconds east of UTC at `t`.
  virtual std::chrono::seconds offset_at(Seconds t) const = 0;
};

// The machine's local time (the C library's, TZ and /etc/localtime).
std::unique_ptr<Zone> system_zone();
// A zone given by a POSIX TZ rule with "Mm.w.d" dates, such as
// "EST5EDT,M3.2.0,M11.1.0" or "JST-9"; nothing when the rule does not parse.
std::unique_ptr<Zone> rule_zone(std::string_view rule);

// A wall-clock reading, held as if it were a UTC instant (so calendar
// arithmetic works on it directly).
using Wall = std::chrono::sys_seconds;

Wall wall_at(const Zone& zone, Seconds t);

struct Resolved {
  enum class Kind { exact, skipped, repeated };
  Seconds at;
  Kind kind = Kind::exact;
};

// The instant of a wall-clock reading. A reading the clocks jump over (the
// hour lost in spring) is moved forward by the jump, so 02:30 becomes 03:30;
// a reading that happens twice (the hour gained in autumn) is its first
// occurrence.
Resolved resolve(const Zone& zone, Wall wall);

}  // namespace korvel::schedules
