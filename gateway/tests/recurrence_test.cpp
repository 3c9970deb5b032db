// The next-date rule of repeating to-dos against the case table the interface
// runs too (ui/core/dates/recurrenceCases.json), in two time zones, plus the
// ISO date-time reading the to-do skills rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "todos/recurrence.h"

namespace korvel::todos {
namespace {

using Json = nlohmann::json;

// Sets TZ for the test's life and puts the previous value back afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> previous_;
};

const Json& cases() {
  static const Json table = [] {
    std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/ui/core/dates/recurrenceCases.json");
    return Json::parse(in);
  }();
  return table;
}

// A case's local moment: "YYYY-MM-DD" (midnight) or "YYYY-MM-DDTHH:MM".
TimePoint local(const std::string& text) {
  auto day = parse_iso_day(text.substr(0, 10));
  EXPECT_TRUE(day) << text;
  int hour = 0, minute = 0;
  if (text.size() == 16) {
    hour = std::stoi(text.substr(11, 2));
    minute = std::stoi(text.substr(14, 2));
  }
  return local_moment(day.value_or(0), hour, minute);
}

std::string shown(const std::optional<Day>& day) { return day ? iso_day(*day) : "null"; }
std::string expected(const Json& value) {
  return value.is_null() ? "null" : value.get<std::string>();
}

class SharedCases : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedCases, NextDatesMatchTheInterface) {
  ZoneScope zone(GetParam());
  ASSERT_GT(cases()["nextOccurrence"].size(), 0u);
  for (const auto& c : cases()["nextOccurrence"]) {
    const std::string rule = c["rule"], from = c["from"];
    SCOPED_TRACE("nextOccurrence " + rule + " from " + from);
    EXPECT_EQ(shown(next_occurrence(rule, local_time_of(local(from)).day)), expected(c["expect"]));
  }
  for (const auto& c : cases()["occurrenceAfter"]) {
    const std::string rule = c["rule"], from = c["from"];
    SCOPED_TRACE("occurrenceAfter " + rule + " from " + from);
    EXPECT_EQ(shown(occurrence_after(rule, local_time_of(local(from)).day)), expected(c["expect"]));
  }
  // The first due moment of a new repeating to-do: noon of the first
  // occurrence, local time, written in UTC.
  for (const auto& c : cases()["firstDueIso"]) {
    const std::string rule = c["rule"], now = c["now"];
    SCOPED_TRACE("firstDueIso " + rule + " at " + now);
    auto day = next_occurrence(rule, local_time_of(local(now)).day);
    EXPECT_EQ(shown(day), expected(c["day"]));
    const Json& iso = c["iso"][GetParam()];
    EXPECT_EQ(day ? format_iso_utc(local_moment(*day, 12, 0)) : "null", expected(iso));
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, SharedCases, ::testing::Values("Asia/Tokyo", "America/New_York"),
                         [](const ::testing::TestParamInfo<const char*>& zone) {
                           return std::string(zone.param) == "Asia/Tokyo" ? "Tokyo" : "NewYork";
                         });

TEST(Recurrence, HostileIntervalsAndDaysStayBounded) {
  const Day start = day_number(2026, 5, 12);
  for (const char* rule :
       {"daily/99999999999999999999", "weekly/2147483648:MON", "monthly/4294967297:1",
        "monthly:99999999999", "weekly:", "monthly:", "Daily", "monthly:+5", "yearly:0a-01"}) {
    SCOPED_TRACE(rule);
    EXPECT_FALSE(next_occurrence(rule, start));
    EXPECT_FALSE(parse_rule(rule));
  }
  // Signs and blanks around the interval read as the interface reads them.
  EXPECT_EQ(shown(occurrence_after("daily/ 3", start)), "2026-05-15");
  EXPECT_EQ(shown(occurrence_after("daily/-3", start)), "2026-05-13");
  EXPECT_EQ(shown(occurrence_after("daily/+3x", start)), "2026-05-15");
}

TEST(Recurrence, IsoMoments) {
  struct Case {
    const char* text;
    const char* utc;  // nullptr: refused
  };
  const Case table[] = {
      {"2026-05-12T03:00:00.000Z", "2026-05-12T03:00:00.000Z"},
      {"2026-05-12T12:00:00+09:00", "2026-05-12T03:00:00.000Z"},
      {"2026-05-12T12:00-04:00", "2026-05-12T16:00:00.000Z"},
      {"2026-05-12T12:00:00.1234567+0530", "2026-05-12T06:30:00.123Z"},
      {"2026-01-01T00:30:00+01:00", "2025-12-31T23:30:00.000Z"},
      {"2026-05-12", nullptr},                 // a date alone has no moment
      {"2026-05-12T12:00:00", nullptr},        // no zone: which noon?
      {"2026-02-29T12:00:00Z", nullptr},       // not a leap year
      {"2026-05-12T24:00:00Z", nullptr},       // hour out of range
      {"2026-05-12T12:60:00Z", nullptr},       // minute out of range
      {"2026-05-12T12:00:00+24:00", nullptr},  // offset out of range
      {"2026-05-12T12:00:00.Z", nullptr},      // empty fraction
      {"2026-05-12T12:00:00Zjunk", nullptr},   // trailing text
      {"tomorrow", nullptr},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.text);
    auto moment = parse_iso_moment(c.text);
    EXPECT_EQ(moment ? format_iso_utc(*moment) : "refused", c.utc ? c.utc : "refused");
  }
}

TEST(Recurrence, LocalTimeOfDayKeptAcrossSummerTime) {
  ZoneScope zone("America/New_York");
  // 09:15 local on both sides of 2026-03-08 is five, then four hours behind UTC.
  EXPECT_EQ(format_iso_utc(local_moment(day_number(2026, 3, 5), 9, 15)),
            "2026-03-05T14:15:00.000Z");
  EXPECT_EQ(format_iso_utc(local_moment(day_number(2026, 3, 12), 9, 15)),
            "2026-03-12T13:15:00.000Z");
  const LocalTime back = local_time_of(*parse_iso_moment("2026-03-12T13:15:30.250Z"));
  EXPECT_EQ(iso_day(back.day), "2026-03-12");
  EXPECT_EQ(back.hour, 9);
  EXPECT_EQ(back.minute, 15);
  EXPECT_EQ(back.second, 30);
  EXPECT_EQ(back.millisecond, 250);
}

}  // namespace
}  // namespace korvel::todos
