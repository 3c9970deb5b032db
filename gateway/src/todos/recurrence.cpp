/*
 * Turns repeat-rule texts into day numbers, and converts between day numbers, civil dates, ISO
 * texts and moments. parse_rule reads a text into a Rule. The private occurrence then finds either
 * the first hit on or after a day (next_occurrence) or the hit strictly after one
 * (occurrence_after). It moves by whole months through clamped_day_in_month, so a 31st lands on
 * the last day of a shorter month. Calendar work is plain arithmetic on day numbers; only
 * local_time_of and local_moment consult the process's time zone, through localtime_r and mktime.
 */
#include "todos/recurrence.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace korvel::todos {

namespace {

// Used only for UTC arithmetic in parse_iso_moment and format_iso_utc; local days are never
// stepped by it.
constexpr std::int64_t kMsPerDay = 86'400'000;

// Rounds toward negative infinity, where C++ division truncates: floor_div(-1, 12) gives q 0 with
// remainder -1, the signs differ, so it returns -1. This keeps month indexes and days before 1970
// in the right year. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 to a valid date (H. Hinnant's civil calendar algorithm).
Day days_from_civil(std::int64_t y, int m, int d) {
  // January and February count as months of the previous year, so a leap day is the last day of
  // its counted year.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  // Day of the year counted from March 1: for May (month index 2), (153*2+2)/5 = 61 days of March
  // and April come before it.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era*146097 + doe is exactly 719468 (era 4, doe 135080), so the epoch is day 0.
  return era * 146097 + doe - 719468;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a view into the caller's text without copying, so it must not outlive that text.
std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  // Empty text is refused, so an empty field fails every check built on this.
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// The number of a text made of digits only, saturated far above every limit.
int saturated_number(std::string_view digits) {
  // Caps at 1,000,000,000 as soon as that is passed, so any length of digits fits an int. The
  // callers' range checks then refuse the capped value, e.g. "daily/99999999999".
  std::int64_t n = 0;
  for (char c : digits) {
    n = n * 10 + (c - '0');
    if (n > 1'000'000'000) return 1'000'000'000;
  }
  return static_cast<int>(n);
}

// The interval after "/": leading blanks, an optional sign and digits; 1 when
// there is no number, and at least 1.
int read_interval(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    // A minus sign gives interval 1 rather than an error: "daily/-3" reads as daily/1.
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  // No digits also gives 1 ("weekly/x:MON"). Text after the digits is ignored, so "daily/3x" is
  // daily/3.
  if (n == 0 || negative) return 1;
  // "/0" becomes 1.
  return std::max(1, saturated_number(text.substr(0, n)));
}

// Index i here is index i of Rule::weekdays (Monday 0).
constexpr std::array<std::string_view, 7> kWeekdayCodes = {"MON", "TUE", "WED", "THU",
                                                           "FRI", "SAT", "SUN"};

// With after false, finds the first hit on or after start; with true, the first hit strictly after
// it. later applies that choice to the month and year cases.
std::optional<Day> occurrence(const Rule& rule, Day start, bool after) {
  const CivilDate c = civil_of(start);
  auto later = [&](Day d) { return after ? d > start : d >= start; };
  switch (rule.frequency) {
    case Rule::Frequency::daily:
      // daily/3 after day 100 gives 103; not after, day 100 itself.
      return after ? start + rule.interval : start;
    case Rule::Frequency::weekly: {
      // Week 0 is the Monday-to-Sunday week that holds the start day.
      const int weekday = weekday_monday_first(start);
      int first = -1;
      // Looks for a chosen weekday later in the start's week (or on the start day when not after).
      // first keeps the earliest chosen weekday for a jump to a later week. parse_rule refuses a
      // weekly rule with no weekday, so first is set here.
      for (int d = 0; d < 7; ++d) {
        if (!rule.weekdays[d]) continue;
        if (first < 0) first = d;
        if (after ? d > weekday : d >= weekday) return start + (d - weekday);
      }
      // Monday of the start's week, plus interval weeks, plus the first chosen weekday.
      // weekly/2:MON,FRI after a Friday (weekday 4) finds nothing later that week, so it gives
      // start - 4 + 14 + 0: the Monday two weeks on.
      return start - weekday + 7 * static_cast<Day>(rule.interval) + first;
    }
    case Rule::Frequency::monthly: {
      if (rule.month_end) {
        // Offset 0 with day 31 clamps to the last day of the start's month, e.g. the 30th in
        // April. Otherwise the rule takes the last day interval months on, so monthly:end after
        // January 31 gives February 28 or 29.
        const Day this_month = clamped_day_in_month(c.year, c.month, 0, 31);
        return later(this_month) ? this_month
                                 : clamped_day_in_month(c.year, c.month, rule.interval, 31);
      }
      for (int k = 0; k < 3; ++k) {
        // The rule's day in this month, then interval months on, clamped each time. monthly/2:15
        // after March 20 finds March 15 not later, so it gives May 15.
        const Day candidate = clamped_day_in_month(c.year, c.month, k * rule.interval, rule.day);
        if (later(candidate)) return candidate;
      }
      return std::nullopt;
    }
    case Rule::Frequency::yearly:
      for (int k = 0; k < 2; ++k) {
        // This year's date, then next year's. A yearly 02-29 falls on February 28 in common years
        // through the clamp.
        const Day candidate = clamped_day_in_month(c.year + k, rule.month, 0, rule.day);
        if (later(candidate)) return candidate;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Folds the month into a month count first, so month 13 of 2024 is January 2025 and month 0 is
// December 2023. Extra days are simply added: day_number(2024, 2, 30) is 2024-03-01.
Day day_number(int year, int month, int day) {
  const std::int64_t index = static_cast<std::int64_t>(year) * 12 + (month - 1);
  const std::int64_t y = floor_div(index, 12);
  const int m = static_cast<int>(index - y * 12) + 1;
  return days_from_civil(y, m, 1) + (day - 1);
}

// Reverses days_from_civil. It moves the origin to the start of the counting era and splits the
// days into 400-year eras. It then removes leap days to find the year of the era and the
// March-based month, and turns that month back into 1-12; January and February move the year on by
// one.
CivilDate civil_of(Day z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

int weekday_monday_first(Day day) {
  // The second modulo keeps negative day numbers in 0-6: day -4 gives (-1 + 7) % 7 = 6, a Sunday
  // (1969-12-28).
  return static_cast<int>(((day + 3) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Expects month 1-12; any month other than 2, 4, 6, 9 and 11 gives 31.
int days_in_month(int year, int month) {
  if (month == 2) return is_leap_year(year) ? 29 : 28;
  return (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
}

Day clamped_day_in_month(int year, int month, int offset, int day) {
  // A month index lets offsets cross years in either direction: (2024, 1, 1, 31) is index 24289,
  // February 2024, and the day is clamped to 29.
  const std::int64_t index = static_cast<std::int64_t>(year) * 12 + (month - 1) + offset;
  const int y = static_cast<int>(floor_div(index, 12));
  const int m = static_cast<int>(index - static_cast<std::int64_t>(y) * 12) + 1;
  // The clamp keeps a 31st inside a shorter month, where day_number alone would roll it into the
  // next month.
  return day_number(y, m, std::min(day, days_in_month(y, m)));
}

std::string iso_day(Day day) {
  const CivilDate c = civil_of(day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::optional<Day> parse_iso_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (!all_digits(text.substr(0, 4)) || !all_digits(text.substr(5, 2)) ||
      !all_digits(text.substr(8, 2)))
    return std::nullopt;
  const int y = saturated_number(text.substr(0, 4));
  const int m = saturated_number(text.substr(5, 2));
  const int d = saturated_number(text.substr(8, 2));
  // Refuses impossible dates: 2023-02-29 fails because days_in_month(2023, 2) is 28.
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
  return day_number(y, m, d);
}

// The text before the first ':' is the head (frequency and optional "/interval"); the rest is the
// arguments. Frequency names match exactly and case-sensitively after trimming, while weekday
// codes match in any case.
std::optional<Rule> parse_rule(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view head = text.substr(0, colon);
  const std::string_view args =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  const std::size_t slash = head.find('/');
  const std::string_view frequency = trim_view(head.substr(0, slash));
  Rule rule;
  rule.interval = slash == std::string_view::npos ? 1 : read_interval(head.substr(slash + 1));

  if (frequency == "daily") {
    rule.frequency = Rule::Frequency::daily;
    if (rule.interval > kMaxDailyInterval) return std::nullopt;
    return rule;
  }
  if (frequency == "weekly") {
    rule.frequency = Rule::Frequency::weekly;
    if (rule.interval > kMaxWeeklyInterval) return std::nullopt;
    bool any = false;
    std::size_t begin = 0;
    // Splits on commas. begin <= size lets an empty last piece be read, so "MON," still works.
    // Unknown codes are skipped, so "MON,XYZ" is Monday only, and a repeated code is harmless.
    while (begin <= args.size()) {
      std::size_t end = args.find(',', begin);
      if (end == std::string_view::npos) end = args.size();
      std::string code(trim_view(args.substr(begin, end - begin)));
      for (char& ch : code) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      }
      for (std::size_t i = 0; i < kWeekdayCodes.size(); ++i) {
        if (code == kWeekdayCodes[i]) rule.weekdays[i] = any = true;
      }
      begin = end + 1;
    }
    if (!any) return std::nullopt;
    return rule;
  }
  if (frequency == "monthly") {
    rule.frequency = Rule::Frequency::monthly;
    if (rule.interval > kMaxMonthlyInterval) return std::nullopt;
    // Only exactly "end", without blanks and in lowercase, selects the last day of the month.
    if (args == "end") {
      rule.month_end = true;
      return rule;
    }
    // Leading zeros are allowed ("monthly:015" is 15). A bare "monthly" has empty arguments and is
    // refused.
    if (!all_digits(args) || args.size() > 9) return std::nullopt;
    rule.day = saturated_number(args);
    // 29-31 are allowed and are clamped later in shorter months.
    if (rule.day < 1 || rule.day > 31) return std::nullopt;
    return rule;
  }
  if (frequency == "yearly") {
    // "MM-DD", two digits each; February 29 is allowed (it falls on the 28th
    // in common years). The interval is ignored.
    rule.frequency = Rule::Frequency::yearly;
    rule.interval = 1;
    if (args.size() != 5 || args[2] != '-' || !all_digits(args.substr(0, 2)) ||
        !all_digits(args.substr(3, 2)))
      return std::nullopt;
    rule.month = saturated_number(args.substr(0, 2));
    rule.day = saturated_number(args.substr(3, 2));
    // Checks against 2000, a leap year, so 02-29 passes while 02-30 and 04-31 do not.
    if (rule.month < 1 || rule.month > 12 || rule.day < 1 ||
        rule.day > days_in_month(2000, rule.month))
      return std::nullopt;
    return rule;
  }
  return std::nullopt;
}

std::optional<Day> next_occurrence(std::string_view rule, Day start) {
  auto parsed = parse_rule(rule);
  if (!parsed) return std::nullopt;
  return occurrence(*parsed, start, false);
}

std::optional<Day> occurrence_after(std::string_view rule, Day previous) {
  auto parsed = parse_rule(rule);
  if (!parsed) return std::nullopt;
  return occurrence(*parsed, previous, true);
}

LocalTime local_time_of(TimePoint moment) {
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  // Floors to whole seconds, so a moment before 1970 keeps a millisecond part in 0-999: -1 ms
  // gives second -1 and millisecond 999.
  const std::int64_t seconds = floor_div(ms, 1000);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime out;
  out.day = day_number(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.millisecond = static_cast<int>(ms - seconds * 1000);
  return out;
}

TimePoint local_moment(Day day, int hour, int minute, int second, int millisecond) {
  const CivilDate c = civil_of(day);
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether summer time applies on that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // Milliseconds are added separately because std::tm has no field for them.
  return TimePoint(std::chrono::seconds(t)) + std::chrono::milliseconds(millisecond);
}

std::optional<TimePoint> parse_iso_moment(std::string_view s) {
  // YYYY-MM-DDTHH:MM
  if (s.size() < 17 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':')
    return std::nullopt;
  const auto day = parse_iso_day(s.substr(0, 10));
  if (!day || !all_digits(s.substr(11, 2)) || !all_digits(s.substr(14, 2))) return std::nullopt;
  const int hour = saturated_number(s.substr(11, 2));
  const int minute = saturated_number(s.substr(14, 2));
  int second = 0;
  int millisecond = 0;
  std::size_t i = 16;
  if (i < s.size() && s[i] == ':') {
    if (i + 3 > s.size() || !all_digits(s.substr(i + 1, 2))) return std::nullopt;
    second = saturated_number(s.substr(i + 1, 2));
    i += 3;
    if (i < s.size() && s[i] == '.') {
      std::size_t n = 0;
      while (i + 1 + n < s.size() && is_digit(s[i + 1 + n])) ++n;
      // Takes one to nine digits but uses only the first three, padded with zeros: ".5" is 500 ms,
      // and ".123456" is 123 ms (cut, not rounded).
      if (n == 0 || n > 9) return std::nullopt;
      std::string fraction(s.substr(i + 1, std::min<std::size_t>(n, 3)));
      fraction.resize(3, '0');
      millisecond = saturated_number(fraction);
      i += 1 + n;
    }
  }
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::int64_t offset_minutes = 0;
  const std::string_view zone = s.substr(i);
  if (zone == "Z") {
    offset_minutes = 0;
  } else if ((zone.size() == 6 && zone[3] == ':') || zone.size() == 5) {
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    const std::string_view hh = zone.substr(1, 2);
    const std::string_view mm = zone.substr(zone.size() - 2);
    if (!all_digits(hh) || !all_digits(mm)) return std::nullopt;
    const int oh = saturated_number(hh);
    const int om = saturated_number(mm);
    if (oh > 23 || om > 59) return std::nullopt;
    offset_minutes = (oh * 60 + om) * (zone[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  // Builds UTC milliseconds from the day number and clock time, then removes the offset:
  // 12:00+09:00 becomes 03:00Z.
  const std::int64_t ms = *day * kMsPerDay + ((hour * 60LL + minute) * 60 + second) * 1000 +
                          millisecond - offset_minutes * 60'000;
  return TimePoint(std::chrono::milliseconds(ms));
}

std::string format_iso_utc(TimePoint moment) {
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
  // Floor division keeps a moment before 1970 on its own day with a remainder in 0 to one day less
  // a millisecond.
  const Day day = floor_div(ms, kMsPerDay);
  const std::int64_t rest = ms - day * kMsPerDay;
  const CivilDate c = civil_of(day);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day,
                static_cast<int>(rest / 3'600'000), static_cast<int>(rest / 60'000 % 60),
                static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return buf;
}

}  // namespace korvel::todos
