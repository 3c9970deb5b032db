/*
 * Turns a five-field cron text into bitsets and searches for the next local minute that matches
 * it. read_cron splits the text on whitespace and passes each field to read_field, which checks it
 * against its bounds in kFields and marks the chosen values. The marks are then copied into the
 * Cron bitsets, with day of week 7 folded onto 0. matches_day applies the month and the two day
 * fields to one calendar day. next_run walks days from the one before the zone-local start and
 * turns each matching hour and minute into an instant through resolve.
 */
#include "schedules/cron.h"

#include <cctype>
#include <vector>

namespace korvel::schedules {

namespace chr = std::chrono;

namespace {

// A field's name, used in error texts, and the inclusive bounds its values may take.
struct Field {
  const char* name;
  unsigned min;
  unsigned max;
};

// Indexed by the field's position in the expression. Day of week admits 7 so that it can be folded
// onto Sunday later.
constexpr Field kFields[5] = {{"minute", 0, 59},
                              {"hour", 0, 23},
                              {"day of month", 1, 31},
                              {"month", 1, 12},
                              {"day of week", 0, 7}};

// Keeps empty pieces: "1,,2" gives three items with an empty middle one, and "" gives one empty
// item, so read_field can reject empty list items.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const auto at = s.find(sep, from);
    out.push_back(
        s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

// Runs of whitespace separate words and produce no empty words, so leading, trailing or doubled
// spaces do not change the field count.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Accepts one to three digits and nothing else, with no sign. A longer text such as "0005" is
// rejected before it could overflow.
std::optional<unsigned> number(std::string_view s) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Reads one field into `bits` (index = value); an error text on failure.
std::string read_field(std::string_view text, const Field& f, std::vector<bool>& bits) {
  const std::string range_text =
      std::to_string(f.min) + (f.max - f.min == 1 ? " or " : " to ") + std::to_string(f.max);
  // The character check comes first, so a stray letter anywhere in the field gives one error that
  // names the whole field.
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '*' && c != ',' && c != '-' &&
        c != '/')
      return "the " + std::string(f.name) + " field " + quoted(text) +
             " may hold only numbers, \"*\", \",\", \"-\" and \"/\"";
  }
  for (std::string_view item : split(text, ',')) {
    if (item.empty()) return "the " + std::string(f.name) + " field has an empty list item";
    std::string_view base = item;
    unsigned step = 1;
    if (auto slash = item.find('/'); slash != std::string_view::npos) {
      base = item.substr(0, slash);
      auto n = number(item.substr(slash + 1));
      const unsigned span = f.max - f.min + 1;
      if (!n || *n == 0 || *n > span)
        return "the step in " + quoted(item) + " must be a number from 1 to " +
               std::to_string(span);
      step = *n;
      // A bare number with a step, such as "5/10", is rejected.
      if (base != "*" && base.find('-') == std::string_view::npos)
        return "a step needs \"*\" or a range before it, as in \"*/" + std::to_string(step) + "\"";
    }
    unsigned lo = f.min;
    unsigned hi = f.max;
    if (base != "*") {
      // With no dash, substr(0, npos) is the whole base and b copies a. A text such as "5-" leaves
      // b empty, so number fails on it.
      auto dash = base.find('-');
      auto a = number(base.substr(0, dash));
      auto b = dash == std::string_view::npos ? a : number(base.substr(dash + 1));
      if (!a || !b) return quoted(item) + " is not a number or a range";
      for (unsigned v : {*a, *b}) {
        if (v < f.min || v > f.max)
          return std::string(f.name) + " " + std::to_string(v) + " is out of range (" + range_text +
                 ")";
      }
      if (*a > *b) return "the range " + quoted(base) + " runs backwards";
      lo = *a;
      hi = *b;
    }
    // Marks lo, lo+step and so on, up to hi. For example, "10-30/15" marks 10 and 25. bits has
    // max+1 entries and hi never exceeds max, so every index is in range.
    for (unsigned v = lo; v <= hi; v += step) bits[v] = true;
  }
  return {};
}

// February counts as 29 days, so never_runs treats the 29th as reachable. Index 0 is unused.
unsigned days_in(unsigned month) {
  constexpr unsigned kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month];
}

// Nine years of days reach a 29 February even across the eight-year gap between leap years, such
// as 2096 to 2104.
constexpr int kSearchDays = 9 * 366;

}  // namespace

CronRead read_cron(std::string_view text) {
  const auto fields = words(text);
  if (fields.size() != 5)
    return {std::nullopt,
            "a cron expression has five fields (minute hour day-of-month month "
            "day-of-week); this one has " +
                std::to_string(fields.size())};
  Cron cron;
  for (std::size_t i = 0; i < 5; ++i) {
    // Sized max+1 so that the index is the value. Indexes below min stay unmarked.
    std::vector<bool> bits(kFields[i].max + 1, false);
    std::string error = read_field(fields[i], kFields[i], bits);
    if (!error.empty()) return {std::nullopt, error};
    for (unsigned v = kFields[i].min; v <= kFields[i].max; ++v) {
      if (!bits[v]) continue;
      switch (i) {
        case 0:
          cron.minutes.set(v);
          break;
        case 1:
          cron.hours.set(v);
          break;
        case 2:
          cron.days.set(v);
          break;
        case 3:
          cron.months.set(v);
          break;
        default:
          // 7 and 0 both set the Sunday bit.
          cron.weekdays.set(v % 7);
          break;
      }
    }
  }
  cron.any_day = fields[2].front() == '*';
  cron.any_weekday = fields[4].front() == '*';
  return {cron, {}};
}

// The month must always match. For example, "0 0 1 * 1" has both day fields restricted, so it runs
// on the 1st and on every Monday.
bool Cron::matches_day(chr::sys_days day) const {
  const chr::year_month_day ymd{day};
  if (!months.test(static_cast<unsigned>(ymd.month()))) return false;
  const bool by_day = days.test(static_cast<unsigned>(ymd.day()));
  // c_encoding numbers Sunday as 0, the same layout the weekdays bits use.
  const bool by_weekday = weekdays.test(chr::weekday{day}.c_encoding());
  if (any_day || any_weekday) return by_day && by_weekday;
  return by_day || by_weekday;
}

// When a day field is "*", the code checks only that some chosen month has a chosen day within its
// length. The weekday bits are not consulted. For example, "0 0 31 2 *" never runs.
bool Cron::never_runs() const {
  if (!any_day && !any_weekday) return false;  // any of the weekdays will do
  for (unsigned m = 1; m <= 12; ++m) {
    if (!months.test(m)) continue;
    for (unsigned d = 1; d <= days_in(m); ++d) {
      if (days.test(d)) return false;
    }
  }
  return true;
}

std::optional<Seconds> next_run(const Cron& cron, const Zone& zone, Seconds after) {
  // The local reading of `after` in the zone. Day boundaries are taken from this reading.
  const Wall from = wall_at(zone, after);
  // Start a day early: a zone's offset can move a reading across midnight.
  chr::sys_days day = chr::floor<chr::days>(from) - chr::days(1);
  for (int i = 0; i < kSearchDays; ++i, day += chr::days(1)) {
    if (!cron.matches_day(day)) continue;
    std::optional<Seconds> best;
    for (unsigned h = 0; h < 24; ++h) {
      if (!cron.hours.test(h)) continue;
      for (unsigned m = 0; m < 60; ++m) {
        if (!cron.minutes.test(m)) continue;
        // A local reading built from the day plus the hour and minute. It is not yet an instant.
        const Wall wall = day + chr::hours(h) + chr::minutes(m);
        // Readings well before the start cannot come after it.
        if (wall + chr::hours(4) < from) continue;
        // Maps the reading to an instant. A reading inside a skipped hour comes back moved and
        // marked skipped.
        const Resolved r = resolve(zone, wall);
        // Runs must come strictly after `after`, so a run at exactly `after` is passed over.
        if (r.at <= after) continue;
        if (!best || r.at < *best) best = r.at;
        // Later readings of the day come later, except readings moved out of
        // a skipped hour, so the first exact one ends the day.
        if (r.kind != Resolved::Kind::skipped) return best;
      }
    }
    // Reached when only skipped readings were found. The earliest of them wins.
    if (best) return best;
  }
  return std::nullopt;
}

}  // namespace korvel::schedules
