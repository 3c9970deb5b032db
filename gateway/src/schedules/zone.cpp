/*
 * Provides Zone implementations that give the UTC offset at an instant. SystemZone asks the C
 * library's localtime_r, and RuleZone applies a POSIX-style rule of standard and summer offsets
 * with "Mm.w.d[/time]" change dates, read by RuleParser. wall_at turns an instant into a local
 * reading. resolve maps a local reading back to an instant and tells whether that reading occurred
 * once, twice or was skipped by a change.
 */
#include "schedules/zone.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace korvel::schedules {

namespace chr = std::chrono;

namespace {

class SystemZone final : public Zone {
 public:
  chr::seconds offset_at(Seconds t) const override {
    const time_t tt = static_cast<time_t>(t.time_since_epoch().count());
    struct tm local {};
    // If localtime_r fails, the offset is zero.
    if (!localtime_r(&tt, &local)) return chr::seconds(0);
    // tm_gmtoff holds seconds east of UTC.
    return chr::seconds(local.tm_gmtoff);
  }
};

// The day of a "Mm.w.d" rule: week w (1..5, 5 the last) of month m, weekday d (0 Sunday).
struct DateRule {
  unsigned month = 0;
  unsigned week = 0;
  unsigned weekday = 0;
  chr::seconds time{2 * 3600};  // local time of day of the change

  // For example, M3.2.0 in 2024: 1 March is a Friday (5), so dom = 1 + 2 + 7 = 10, the second
  // Sunday. When week 5 falls past the month's end, stepping back 7 days gives the last such
  // weekday.
  chr::sys_days day_in(int year) const {
    const chr::year_month ym{chr::year{year}, chr::month{month}};
    const chr::sys_days first{ym / 1};
    const unsigned first_wd = chr::weekday{first}.c_encoding();
    unsigned dom = 1 + (weekday + 7 - first_wd) % 7 + (week - 1) * 7;
    const unsigned last = static_cast<unsigned>((ym / chr::last).day());
    while (dom > last) dom -= 7;
    return chr::sys_days{ym / chr::day{dom}};
  }
};

class RuleZone final : public Zone {
 public:
  RuleZone(chr::seconds std_offset, std::optional<chr::seconds> dst_offset, DateRule start,
           DateRule end)
      : std_(std_offset), dst_(dst_offset), start_(start), end_(end) {}

  chr::seconds offset_at(Seconds t) const override {
    if (!dst_) return std_;
    // The year is taken from the standard-time local day of t.
    const int year = static_cast<int>(chr::year_month_day{chr::floor<chr::days>(t + std_)}.year());
    // Summer time starts at a standard-time reading and ends at a summer-time one.
    const Seconds begins = start_.day_in(year) + start_.time - std_;
    const Seconds ends = end_.day_in(year) + end_.time - *dst_;
    // When begins falls after ends, as with summer time spanning the new year, summer is
    // everything outside the range from ends to begins.
    const bool summer = begins < ends ? (t >= begins && t < ends) : !(t >= ends && t < begins);
    return summer ? *dst_ : std_;
  }

 private:
  chr::seconds std_;
  std::optional<chr::seconds> dst_;
  DateRule start_;
  DateRule end_;
};

class RuleParser {
 public:
  explicit RuleParser(std::string_view s) : s_(s) {}

  // Rule offsets count hours west, hence the negation: "EST5" gives -5h. A summer name without its
  // own offset means one hour ahead of standard. A summer name must be followed by both change
  // rules, or parsing fails.
  std::unique_ptr<Zone> parse() {
    if (!name()) return nullptr;
    auto std_west = offset();
    if (!std_west) return nullptr;
    const chr::seconds std_offset = -*std_west;
    if (at_end())
      return std::make_unique<RuleZone>(std_offset, std::nullopt, DateRule{}, DateRule{});
    if (!name()) return nullptr;
    chr::seconds dst_offset = std_offset + chr::hours(1);
    if (!at_end() && peek() != ',') {
      auto west = offset();
      if (!west) return nullptr;
      dst_offset = -*west;
    }
    if (!eat(',')) return nullptr;
    auto start = date_rule();
    if (!start || !eat(',')) return nullptr;
    auto end = date_rule();
    if (!end || !at_end()) return nullptr;
    return std::make_unique<RuleZone>(std_offset, dst_offset, *start, *end);
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  // The "<...>" form accepts any text up to '>'. The plain form needs at least three letters.
  bool name() {
    if (eat('<')) {
      while (!at_end() && peek() != '>') ++i_;
      return eat('>');
    }
    std::size_t n = 0;
    while (std::isalpha(static_cast<unsigned char>(peek()))) ++i_, ++n;
    return n >= 3;
  }
  // Stops as soon as the value passes max, so a long run of digits fails before it can overflow.
  std::optional<unsigned> number(unsigned max) {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
    unsigned v = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      v = v * 10 + static_cast<unsigned>(s_[i_++] - '0');
      if (v > max) return std::nullopt;
    }
    return v;
  }
  // [+-]hh[:mm[:ss]]
  std::optional<chr::seconds> offset() {
    int sign = 1;
    if (eat('-')) {
      sign = -1;
    } else {
      eat('+');
    }
    auto h = number(167);
    if (!h) return std::nullopt;
    long total = static_cast<long>(*h) * 3600;
    // Minutes and then seconds, each only after a colon. For example, "5:30" gives 19800 seconds.
    for (long unit : {60L, 1L}) {
      if (!eat(':')) break;
      auto part = number(59);
      if (!part) return std::nullopt;
      total += static_cast<long>(*part) * unit;
    }
    return chr::seconds(sign * total);
  }
  std::optional<DateRule> date_rule() {
    DateRule r;
    if (!eat('M')) return std::nullopt;
    auto m = number(12);
    // The month must be 1 to 12, the week 1 to 5 and the weekday 0 to 6.
    if (!m || *m < 1 || !eat('.')) return std::nullopt;
    auto w = number(5);
    if (!w || *w < 1 || !eat('.')) return std::nullopt;
    auto d = number(6);
    if (!d) return std::nullopt;
    r.month = *m;
    r.week = *w;
    r.weekday = *d;
    // The change time defaults to 02:00. It goes through offset, so it may be signed.
    if (eat('/')) {
      auto t = offset();
      if (!t) return std::nullopt;
      r.time = *t;
    }
    return r;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::unique_ptr<Zone> system_zone() { return std::make_unique<SystemZone>(); }

// Gives null when the rule does not parse.
std::unique_ptr<Zone> rule_zone(std::string_view rule) { return RuleParser(rule).parse(); }

Wall wall_at(const Zone& zone, Seconds t) { return t + zone.offset_at(t); }

// For example, take 02:30 in a spring-forward gap with offsets -5h and then -4h. Neither candidate
// keeps its offset, so the result is 07:30 UTC, which reads 03:30 locally, and it is marked
// skipped.
Resolved resolve(const Zone& zone, Wall wall) {
  // Offsets a day either side; no zone changes its offset twice within two days.
  const chr::seconds before = zone.offset_at(wall - chr::days(1));
  const chr::seconds after = zone.offset_at(wall + chr::days(1));
  std::vector<Seconds> hits;
  for (chr::seconds off : {before, after}) {
    // A candidate counts only when the zone really has that offset at the candidate instant. Equal
    // offsets yield one candidate, not two.
    const Seconds t = wall - off;
    if (zone.offset_at(t) == off && std::find(hits.begin(), hits.end(), t) == hits.end())
      hits.push_back(t);
  }
  if (hits.empty()) return {wall - before, Resolved::Kind::skipped};
  std::sort(hits.begin(), hits.end());
  // Two candidates mean the reading occurred twice. The earlier instant is chosen.
  return {hits.front(), hits.size() > 1 ? Resolved::Kind::repeated : Resolved::Kind::exact};
}

}  // namespace korvel::schedules
