// Repeat rules of to-dos ("daily/3", "weekly/2:MON,FRI", "monthly:end",
// "yearly:05-30") and the calendar arithmetic they need. Dates are local
// calendar days held as day numbers (days since 1970-01-01 on the proleptic
// Gregorian calendar), so moving by days, weeks or months never goes through
// fixed 24-hour steps. The interface computes the same dates from the same
// texts (both run the shared case table ui/core/dates/recurrenceCases.json).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::todos {

using Day = std::int64_t;  // days since 1970-01-01

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;
};

// Day number of a date; months and days outside their range roll over.
Day day_number(int year, int month, int day);
CivilDate civil_of(Day day);
// Monday 0 … Sunday 6.
int weekday_monday_first(Day day);
bool is_leap_year(int year);
int days_in_month(int year, int month);
// `day` of the month `offset` months after year/month, clamped to that month's length.
Day clamped_day_in_month(int year, int month, int offset, int day);
// "YYYY-MM-DD" of a day number, and back (nothing for an invalid date).
std::string iso_day(Day day);
std::optional<Day> parse_iso_day(std::string_view text);

// The largest interval of each frequency; rules beyond them have no occurrence.
inline constexpr int kMaxDailyInterval = 365;
inline constexpr int kMaxWeeklyInterval = 52;
inline constexpr int kMaxMonthlyInterval = 24;

// A rule text read into its parts; nothing when it has no occurrence at all
// (unknown frequency, interval out of range, missing or invalid arguments).
struct Rule {
  enum class Frequency { daily, weekly, monthly, yearly };
  Frequency frequency = Frequency::daily;
  int interval = 1;
  std::array<bool, 7> weekdays{};  // weekly: Monday first
  bool month_end = false;          // monthly: the last day of the month
  int day = 0;                     // monthly: day of the month (1-31); yearly: day
  int month = 0;                   // yearly: 1-12
};
std::optional<Rule> parse_rule(std::string_view text);

// The first day on or after `start` that the rule hits (weeks and months are
// counted from the start day). A daily rule hits the start day whatever its
// interval: the interval counts from a previous occurrence.
std::optional<Day> next_occurrence(std::string_view rule, Day start);
// The occurrence that follows one on `previous`: daily/n moves n days; weekly/n
// takes a later weekday of the same week, else the first weekday n weeks on;
// monthly/n the rule's day later this month, else n months on; yearly the date
// next year. This is where a repeating to-do moves when it is done.
std::optional<Day> occurrence_after(std::string_view rule, Day previous);

// Local wall-clock time (the process's time zone, TZ).
using TimePoint = std::chrono::system_clock::time_point;
struct LocalTime {
  Day day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
LocalTime local_time_of(TimePoint moment);
// The moment a local day shows the given time. A time skipped by a change to
// summer time is read with the offset before the change (02:30 becomes 03:30).
TimePoint local_moment(Day day, int hour, int minute, int second = 0, int millisecond = 0);

// ISO 8601 date-time with a zone: "YYYY-MM-DDTHH:MM[:SS[.fff…]]" followed by
// "Z" or "±HH:MM" (or "±HHMM"). Nothing for any other text or an invalid date.
std::optional<TimePoint> parse_iso_moment(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC, milliseconds), as browsers write dates.
std::string format_iso_utc(TimePoint moment);

}  // namespace korvel::todos
