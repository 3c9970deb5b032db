/*
 * Implements the diary's date arithmetic on plain year-month-day values. Dates turn into a count
 * of days since 1970-01-01 and back, and adding days, weekdays, ISO weeks and week bounds all go
 * through day_number and from_day_number. Month bounds come from days_in_month. Only local_date
 * and local_day_start use the machine's time zone; parse_instant works in UTC and applies any
 * offset written in the text.
 */
#include "diary/calendar.h"

#include <cstdio>
#include <ctime>

namespace korvel::diary {

namespace {

// 1900 is not a leap year and 2000 is.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads exactly `count` ASCII digits at `at`; -1 when any is missing.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  // Checked before reading, so a short string gives -1 instead of reading past its end.
  if (at + count > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::optional<Date> parse_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
  // A non-digit arrives here as -1 and fails these bounds. The day must fit its month, so
  // 2023-02-29 is rejected and 2024-02-29 is accepted.
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
  return Date{y, m, d};
}

std::string format_date(const Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Civil-from-days and days-from-civil after Howard Hinnant's algorithms.
long long day_number(const Date& d) {
  // Counts years from March so that a leap day falls at the end of the counted year; 146097 is the
  // number of days in 400 Gregorian years. Worked example: 1970-01-01 gives y 1969, era 4, yoe
  // 369, doy 306 and doe 135080, and 4*146097 + 135080 - 719468 = 0.
  const long long y = d.month <= 2 ? d.year - 1 : d.year;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (d.month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5 + d.day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date from_day_number(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return Date{year, month, day};
}

Date add_days(const Date& d, long long n) { return from_day_number(day_number(d) + n); }

int iso_weekday(const Date& d) {
  // 1970-01-01 was a Thursday (4).
  const long long n = day_number(d);
  // Adding 7 keeps the remainder non-negative for dates before 1970, where n % 7 is negative. The
  // +3 moves day 0, a Thursday, to index 3.
  const long long w = ((n % 7) + 7 + 3) % 7;  // 0 = Monday
  return static_cast<int>(w) + 1;
}

IsoWeek iso_week(const Date& d) {
  // Example: 2021-01-01 is a Friday, so its Thursday is 2020-12-31. That is day 365 of 2020
  // counted from 0, which gives week 365/7+1 = 53 of 2020.
  const Date thursday = add_days(d, 4 - iso_weekday(d));
  const long long first = day_number(Date{thursday.year, 1, 1});
  const long long ordinal = day_number(thursday) - first;  // 0-based day of the year
  return IsoWeek{thursday.year, static_cast<int>(ordinal / 7) + 1};
}

std::string week_key(const Date& d) {
  const IsoWeek w = iso_week(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-W%02d", w.year, w.week);
  return buf;
}

std::string month_key(const Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", d.year, d.month);
  return buf;
}

Date week_start(const Date& d) { return add_days(d, 1 - iso_weekday(d)); }
Date week_end(const Date& d) { return add_days(d, 7 - iso_weekday(d)); }
Date month_start(const Date& d) { return Date{d.year, d.month, 1}; }
Date month_end(const Date& d) { return Date{d.year, d.month, days_in_month(d.year, d.month)}; }

Date local_date(TimePoint t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

TimePoint local_day_start(const Date& d) {
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  // -1 lets mktime decide whether daylight saving applies at that local midnight.
  tm.tm_isdst = -1;
  const std::time_t secs = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(secs);
}

std::optional<TimePoint> parse_instant(std::string_view s) {
  auto date = s.size() >= 10 ? parse_date(s.substr(0, 10)) : std::nullopt;
  if (!date) return std::nullopt;
  long long seconds = day_number(*date) * 86400;
  long long millis = 0;
  std::size_t at = 10;
  if (at < s.size() && (s[at] == 'T' || s[at] == 't' || s[at] == ' ')) {
    // The minutes are read before the ':' at at+3 is tested, and the || stops at a failed read, so
    // a short string is never indexed past its end.
    const int hh = digits(s, at + 1, 2), mm = digits(s, at + 4, 2);
    if (hh < 0 || mm < 0 || hh > 23 || mm > 59 || s[at + 3] != ':') return std::nullopt;
    seconds += hh * 3600 + mm * 60;
    at += 6;
    if (at < s.size() && s[at] == ':') {
      const int ss = digits(s, at + 1, 2);
      // 60 is accepted so that a leap second parses.
      if (ss < 0 || ss > 60) return std::nullopt;
      seconds += ss;
      at += 3;
      if (at < s.size() && s[at] == '.') {
        ++at;
        // Fraction digits weigh 100, 10 and 1 ms. After the third digit the scale is 0, so
        // ".123456" gives 123 ms and any further digits are accepted but ignored.
        int scale = 100;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
          millis += (s[at] - '0') * scale;
          scale /= 10;
          ++at;
        }
      }
    }
    if (at < s.size()) {
      if (s[at] == 'Z' || s[at] == 'z') {
        ++at;
      } else if (s[at] == '+' || s[at] == '-') {
        const int oh = digits(s, at + 1, 2);
        const bool colon = at + 3 < s.size() && s[at + 3] == ':';
        const int om = digits(s, at + (colon ? 4 : 3), 2);
        if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
        const long long offset = oh * 3600 + om * 60;
        // An offset east of UTC is subtracted: "18:15:02+09:00" becomes 09:15:02 UTC. Both
        // "+09:00" and "+0900" are read.
        seconds += s[at] == '+' ? -offset : offset;
        at += colon ? 6 : 5;
      }
    }
  }
  // Anything left over, such as trailing text or an unknown zone letter, makes the whole instant
  // fail.
  if (at != s.size()) return std::nullopt;
  return TimePoint(std::chrono::seconds(seconds)) + std::chrono::milliseconds(millis);
}

}  // namespace korvel::diary
