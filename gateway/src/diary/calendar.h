// Calendar dates for the diary: strict "YYYY-MM-DD" parsing, ISO weeks, month
// ends, and the link between instants and local calendar days.
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::diary {

struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  auto operator<=>(const Date&) const = default;
};

using TimePoint = std::chrono::system_clock::time_point;

// A real calendar date written exactly "YYYY-MM-DD" (years 1900 to 9999).
std::optional<Date> parse_date(std::string_view text);
std::string format_date(const Date& d);

int days_in_month(int year, int month);
// Days since 1970-01-01 and back.
long long day_number(const Date& d);
Date from_day_number(long long n);
Date add_days(const Date& d, long long n);
// 1 = Monday ... 7 = Sunday.
int iso_weekday(const Date& d);

// The ISO 8601 week-numbering year and week: the Thursday of the date's
// (Monday to Sunday) week decides the year.
struct IsoWeek {
  int year = 0;
  int week = 0;
};
IsoWeek iso_week(const Date& d);
// "YYYY-Www" with a two-digit week.
std::string week_key(const Date& d);
// "YYYY-MM".
std::string month_key(const Date& d);

Date week_start(const Date& d);  // its Monday
Date week_end(const Date& d);    // its Sunday
Date month_start(const Date& d);
Date month_end(const Date& d);

// Local calendar day of an instant (the machine's time zone).
Date local_date(TimePoint t);
// The instant the local day starts (00:00 local time).
TimePoint local_day_start(const Date& d);

// An ISO 8601 instant such as "2026-01-31T09:15:02.123Z" or
// "2026-01-31T18:15:02+09:00"; without a zone it counts as UTC. A bare date
// counts as its UTC midnight. Nothing when it does not parse.
std::optional<TimePoint> parse_instant(std::string_view text);

}  // namespace korvel::diary
