// The diary: dates and ISO weeks, the written entries and reviews, the
// diary-list / diary-read / diary-write skills and their refusals, and the
// entries kept across a restart.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "diary/book.h"
#include "diary/calendar.h"
#include "diary/composer.h"
#include "store/store.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

using diary::Date;

// Milliseconds since the epoch of a local time of day on a date.
std::int64_t local_ms(const Date& d, int hour, int minute = 0) {
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

std::string utc_iso(std::int64_t ms) {
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

Date date_of(const char* text) { return *diary::parse_date(text); }

TEST(DiaryCalendarTest, IsoWeeksAroundYearEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-01-01", "2026-W01"},  // a Thursday
      {"2026-12-28", "2026-W53"},  // Monday of the 53rd week
      {"2027-01-01", "2026-W53"},  // a Friday still in the old year's week
      {"2027-01-03", "2026-W53"},  // its Sunday
      {"2027-01-04", "2027-W01"},
      {"2024-12-30", "2025-W01"},  // a Monday already in the next
                                   // year's week
      {"2020-12-31", "2020-W53"},
      {"2021-01-03", "2020-W53"},
      {"2024-02-29", "2024-W09"},
  };
  for (const auto& [date, week] : cases) EXPECT_EQ(diary::week_key(date_of(date)), week) << date;

  EXPECT_EQ(diary::week_start(date_of("2027-01-01")), date_of("2026-12-28"));
  EXPECT_EQ(diary::week_end(date_of("2026-12-28")), date_of("2027-01-03"));
  EXPECT_EQ(diary::month_end(date_of("2024-02-10")), date_of("2024-02-29"));
  EXPECT_EQ(diary::month_end(date_of("2026-02-10")), date_of("2026-02-28"));
  EXPECT_EQ(diary::add_days(date_of("2026-12-31"), 1), date_of("2027-01-01"));
  EXPECT_EQ(diary::add_days(date_of("2024-03-01"), -1), date_of("2024-02-29"));
}

TEST(DiaryCalendarTest, OnlyRealDatesWrittenExactlyParse) {
  for (const char* bad :
       {"2026-02-29", "2026-13-01", "2026-00-10", "2026-04-31", "2026-4-01", "26-04-01",
        "2026-04-01 ", "2026/04/01", "", "1899-12-31", "2026-04-01T00:00:00Z", "２０２６-04-01"}) {
    EXPECT_FALSE(diary::parse_date(bad)) << bad;
  }
  EXPECT_TRUE(diary::parse_date("2024-02-29"));

  // Instants: zones are honoured, a missing zone counts as UTC.
  using std::chrono::milliseconds;
  auto ms = [](const char* s) {
    auto t = diary::parse_instant(s);
    return t ? std::chrono::duration_cast<milliseconds>(t->time_since_epoch()).count() : -1;
  };
  EXPECT_EQ(ms("1970-01-02T00:00:00.250Z"), 86400250);
  EXPECT_EQ(ms("1970-01-02T09:00:00+09:00"), 86400000);
  EXPECT_EQ(ms("1970-01-01T23:00:00-0100"), 86400000);
  EXPECT_EQ(ms("1970-01-02T00:00"), 86400000);
  EXPECT_EQ(ms("1970-01-02"), 86400000);
  EXPECT_EQ(ms("1970-01-02T25:00:00Z"), -1);
  EXPECT_EQ(ms("yesterday"), -1);
  EXPECT_EQ(ms("1970-01-02T00:00:00Zjunk"), -1);
}

TEST(DiaryCalendarTest, TheEndingDayAndTheDaysMissed) {
  // A run without a date writes the day that is ending.
  EXPECT_EQ(diary::ending_day(diary::TimePoint(std::chrono::milliseconds(
                local_ms(date_of("2026-03-10"), 23, 50)))),
            date_of("2026-03-10"));
  EXPECT_EQ(diary::ending_day(diary::TimePoint(std::chrono::milliseconds(
                local_ms(date_of("2026-03-11"), 3)))),
            date_of("2026-03-10"));
  const Date today = date_of("2026-03-01");
  struct Case {
    std::optional<Date> last;
    std::vector<Date> missed;
  } cases[] = {
      {std::nullopt, {}},                 // a new diary catches nothing up
      {date_of("2026-02-28"), {}},        // yesterday was written
      {today, {}},                        // today already written
      {date_of("2026-02-25"), {date_of("2026-02-26"), date_of("2026-02-27"), date_of("2026-02-28")}},
      {date_of("2025-12-01"), {}},        // filled below: the last seven only
  };
  for (Date d = date_of("2026-02-22"); d < today; d = diary::add_days(d, 1)) {
    cases[4].missed.push_back(d);
  }
  for (const auto& c : cases) {
    EXPECT_EQ(diary::missed_days(c.last, today, 7), c.missed)
        << (c.last ? diary::format_date(*c.last) : "none");
  }
}

TEST(DiaryComposerTest, EntriesAndReviewsFromActivity) {
  diary::DayActivity day;
  day.date = date_of("2026-12-30");
  day.conversations = {{"Plan the launch", 4}, {"", 1}};
  day.todos_done = {"Send invoice"};
  day.todos_added = {"Call Ana", "Book train"};
  day.todos_ahead = {"Pay rent"};
  day.notes = {"Launch notes"};
  const Json e = diary::compose_entry(day);
  EXPECT_EQ(e, diary::compose_entry(day));  // the same day always reads the same
  EXPECT_EQ(e["date"], "2026-12-30");
  EXPECT_EQ(e["title"], "Plan the launch");
  EXPECT_EQ(e["summary"], "2 conversations, 1 to-do done, 2 to-dos added and 1 note written.");
  EXPECT_NE(e["story"].get<std::string>().find("\u201cUntitled conversation\u201d"),
            std::string::npos);
  EXPECT_EQ(e["tomorrow"], Json::array({"Pay rent"}));
  EXPECT_EQ(e["stats"]["messages"], 5);

  diary::DayActivity quiet;
  quiet.date = date_of("2027-01-02");
  const Json q = diary::compose_entry(quiet);
  EXPECT_EQ(q["title"], "A quiet day");
  EXPECT_EQ(q["highlights"], Json::array());

  // The week of 2026-W53 runs over the year end; entries outside it are left out.
  const Json outside = diary::compose_entry([&] {
    auto d = day;
    d.date = date_of("2027-01-04");
    return d;
  }());
  const Json r = diary::compose_review("week", "2026-W53", date_of("2026-12-28"),
                                       date_of("2027-01-03"), {q, outside, e});
  EXPECT_EQ(r["title"], "Week 53 of 2026");
  EXPECT_EQ(r["range"], Json({{"start", "2026-12-28"}, {"end", "2027-01-03"}}));
  EXPECT_EQ(r["summary"],
            "2 days logged: 2 conversations, 1 to-do done, 2 to-dos added and 1 "
            "note written.");
  ASSERT_EQ(r["points"].size(), 1u);  // quiet days give no point
  EXPECT_EQ(r["points"][0], "Wed 30 Dec: Plan the launch");
  EXPECT_EQ(r["tomorrow"], Json::array());  // from the last logged day, the quiet one

  const Json m =
      diary::compose_review("month", "2027-02", date_of("2027-02-01"), date_of("2027-02-28"), {});
  EXPECT_EQ(m["title"], "February 2027");
  EXPECT_EQ(m["summary"], "No days were logged.");
}

// A gateway started on a data folder that already holds a day's activity.
class DiaryGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override { config_ = test_config(dir_.path()); }

  void start() {
    gateway_ = start_gateway(config_);
    ASSERT_TRUE(gateway_);
    port_ = gateway_->port();
  }

  // Puts records in place before the gateway opens the store.
  void seed(const std::function<void(store::Store&)>& work) {
    std::filesystem::create_directories(config_.data_dir);
    std::string error;
    auto s = store::Store::open((config_.data_dir / "gateway.db").string(), error);
    ASSERT_TRUE(s) << error;
    work(*s);
  }

  void note(const std::string& name, const std::string& text, std::int64_t mtime_ms) {
    const auto file = config_.data_dir / "notes" / name;
    write_file(file, text);
    struct timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(mtime_ms / 1000);
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }

  void set_clock(std::int64_t ms) {
    ASSERT_EQ(api_post(port_, "/api/_test/clock", {{"epoch_ms", ms}}).status, 200);
  }

  Json skill(const std::string& id, const Json& args) {
    auto r = api_post(port_, "/api/skill/" + id, {{"args", args}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  }

  TempDir dir_;
  app::Config config_;
  std::unique_ptr<runtime::Gateway> gateway_;
  std::uint16_t port_ = 0;
};

TEST_F(DiaryGatewayTest, WritesYesterdayFromThatDaysConversationsTodosAndNotes) {
  const Date day = date_of("2026-03-10");
  const Date before = date_of("2026-03-09");
  seed([&](store::Store& s) {
    s.put("threads", "desktop-a", {{"title", "Trip planning"}, {"message_count", 3}});
    s.put("messages/desktop-a", "m1",
          {{"role", "user"}, {"content", "plan"}, {"created_at", utc_iso(local_ms(before, 22))}});
    s.put("messages/desktop-a", "m2",
          {{"role", "user"}, {"content", "go on"}, {"created_at", utc_iso(local_ms(day, 0, 5))}});
    s.put("messages/desktop-a", "m3",
          {{"role", "assistant"}, {"content", "ok"}, {"created_at", utc_iso(local_ms(day, 9))}});
    s.put("threads", "desktop-b", {{"title", "Only the day before"}});
    s.put("messages/desktop-b", "m1",
          {{"role", "user"}, {"content", "x"}, {"created_at", utc_iso(local_ms(before, 23, 59))}});
    // To-dos as another module writes them; odd records are passed over.
    s.put("todos", "t1",
          {{"text", "Renew passport"},
           {"status", "done"},
           {"created_at", utc_iso(local_ms(before, 8))},
           {"done_at", utc_iso(local_ms(day, 11))}});
    s.put("todos", "t2",
          {{"text", "Buy tickets"},
           {"status", "open"},
           {"created_at", utc_iso(local_ms(day, 12))},
           {"due", utc_iso(local_ms(diary::add_days(day, 1), 12))}});
    s.put("todos", "t3",
          {{"text", "Later thing"},
           {"created_at", utc_iso(local_ms(before, 8))},
           {"due", utc_iso(local_ms(diary::add_days(day, 5), 12))}});
    s.put("todos", "t4", {{"text", 42}, {"status", "done"}});
    s.put("todos", "t5", Json::array({"not", "a", "record"}));
  });
  note("trip.md", "# Packing list\n\n- socks\n", local_ms(day, 15));
  note("old.md", "# Old\n", local_ms(before, 15));
  note("deep/inner.md", "\n\nInner thoughts\n", local_ms(day, 16));
  note("image.png", "png", local_ms(day, 16));
  start();
  set_clock(local_ms(diary::add_days(day, 1), 3));

  const Json w = skill("diary-write", Json::object());
  ASSERT_TRUE(w["ok"]) << w.dump();
  const Json e = w["data"]["entry"];
  EXPECT_EQ(e["date"], "2026-03-10");
  EXPECT_EQ(e["title"], "Trip planning");
  EXPECT_EQ(e["stats"], Json({{"conversations", 1},
                              {"messages", 2},
                              {"todos_done", 1},
                              {"todos_added", 1},
                              {"notes", 2}}));
  EXPECT_EQ(e["tomorrow"], Json::array({"Buy tickets"}));
  const std::string story = e["story"];
  EXPECT_NE(story.find("\u201cPacking list\u201d and \u201cInner thoughts\u201d"),
            std::string::npos)
      << story;
  EXPECT_EQ(story.find("Only the day before"), std::string::npos);
  EXPECT_EQ(w["data"]["reviews"], Json::array());  // a Tuesday ends neither week nor month

  // Read back whole; a day without an entry reads as nothing.
  const Json read = skill("diary-read", {{"date", "2026-03-10"}});
  EXPECT_TRUE(read["ok"]);
  EXPECT_EQ(read["data"]["entry"], e);
  const Json none = skill("diary-read", {{"date", "2026-03-11"}});
  EXPECT_TRUE(none["ok"]);
  EXPECT_TRUE(none["data"]["entry"].is_null());
}

TEST_F(DiaryGatewayTest, ReviewsAcrossTheYearEndAndTheListsShape) {
  start();
  // Late on the last written day, before the daily run would write one more.
  set_clock(local_ms(date_of("2027-01-10"), 20));
  // 2026-12-27 is a Sunday (week 52); the month ends on a Thursday; 2027-01-03
  // closes 2026-W53 and 2027-01-10 closes 2027-W01.
  std::map<std::string, std::vector<std::string>> reviews_of;
  for (Date d = date_of("2026-12-27"); d <= date_of("2027-01-10"); d = diary::add_days(d, 1)) {
    auto r = api_post(port_, "/api/_test/diary/write", {{"date", diary::format_date(d)}});
    ASSERT_EQ(r.status, 200) << r.body;
    const Json written = r.json();
    for (const auto& rv : written["reviews"])
      reviews_of[diary::format_date(d)].push_back(rv["period"].get<std::string>() + ":" +
                                                  rv["key"].get<std::string>());
  }
  EXPECT_EQ(reviews_of, (std::map<std::string, std::vector<std::string>>{
                            {"2026-12-27", {"week:2026-W52"}},
                            {"2026-12-31", {"month:2026-12"}},
                            {"2027-01-03", {"week:2026-W53"}},
                            {"2027-01-10", {"week:2027-W01"}},
                        }));

  const Json list = skill("diary-list", Json::object());
  ASSERT_TRUE(list["ok"]);
  const Json items = list["data"]["items"];
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(items.front()["date"], "2027-01-10");  // the most recent first
  EXPECT_EQ(items.back()["date"], "2026-12-27");
  std::vector<std::string> keys;
  for (const auto& r : list["data"]["reviews"]) keys.push_back(r["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"2027-W01", "2026-W53", "2026-12", "2026-W52"}));
  const Json w53 = list["data"]["reviews"][1];
  EXPECT_EQ(w53["period"], "week");
  EXPECT_EQ(w53["range"], Json({{"start", "2026-12-28"}, {"end", "2027-01-03"}}));
  EXPECT_EQ(w53["summary"], "7 days logged, all of them quiet.");
  const Json dec = list["data"]["reviews"][2];
  EXPECT_EQ(dec["range"], Json({{"start", "2026-12-01"}, {"end", "2026-12-31"}}));
  EXPECT_EQ(dec["summary"], "5 days logged, all of them quiet.");

  const Json limited = skill("diary-list", {{"limit", 2}});
  EXPECT_EQ(limited["data"]["items"].size(), 2u);
  EXPECT_EQ(limited["data"]["reviews"].size(), 4u);

  // Writing a day again replaces its entry and its week's review.
  ASSERT_EQ(api_post(port_, "/api/_test/diary/write", {{"date", "2027-01-03"}}).status, 200);
  EXPECT_EQ(skill("diary-list", Json::object())["data"]["reviews"].size(), 4u);
}

TEST_F(DiaryGatewayTest, RefusesBadDatesAndOptions) {
  start();
  set_clock(local_ms(date_of("2026-06-15"), 12));
  const Json bad_dates[] = {"2026-02-30", "2026-6-01", "20260601", 20260601, Json::array(), ""};
  for (const auto& d : bad_dates) {
    for (const char* id : {"diary-read", "diary-write"}) {
      const Json r = skill(id, {{"date", d}});
      EXPECT_FALSE(r["ok"]) << id << " " << d.dump();
      EXPECT_NE(r["error"].get<std::string>().find("YYYY-MM-DD"), std::string::npos);
    }
    EXPECT_EQ(api_post(port_, "/api/_test/diary/write", {{"date", d}}).status, 400) << d.dump();
  }
  EXPECT_FALSE(skill("diary-read", Json::object())["ok"]);
  EXPECT_EQ(api_post(port_, "/api/_test/diary/write", Json::object()).status, 400);
  // Today may be written (so far); tomorrow not yet.
  EXPECT_TRUE(skill("diary-write", {{"date", "2026-06-15"}})["ok"]);
  const Json future = skill("diary-write", {{"date", "2026-06-16"}});
  EXPECT_FALSE(future["ok"]);
  for (const Json& limit : {Json(0), Json(-3), Json(1.5), Json("5")})
    EXPECT_FALSE(skill("diary-list", {{"limit", limit}})["ok"]) << limit.dump();
  // Nothing was written by the refused calls.
  std::vector<std::string> written;
  const Json listed = skill("diary-list", Json::object());
  for (const auto& e : listed["data"]["items"]) written.push_back(e["date"]);
  EXPECT_NE(std::find(written.begin(), written.end(), "2026-06-15"), written.end());
  EXPECT_EQ(std::find(written.begin(), written.end(), "2026-06-16"), written.end());
  EXPECT_TRUE(skill("diary-read", {{"date", "2026-06-16"}})["data"]["entry"].is_null());
}

TEST_F(DiaryGatewayTest, EntriesAndReviewsSurviveARestart) {
  start();
  set_clock(local_ms(date_of("2026-05-02"), 9));
  ASSERT_TRUE(skill("diary-write", {{"date", "2026-04-30"}})["ok"]);  // ends April
  const Json before = skill("diary-list", Json::object())["data"];
  ASSERT_EQ(before["reviews"].size(), 1u);
  // With the daily run off, a start-up writes no missed days.
  ASSERT_TRUE(skill("schedule-remove", {{"id", "diary-daily"}})["ok"]);
  gateway_.reset();
  start();
  EXPECT_EQ(skill("diary-list", Json::object())["data"], before);
  const Json april = skill("diary-read", {{"date", "2026-04-30"}})["data"]["entry"];
  EXPECT_EQ(april["date"], "2026-04-30");
  EXPECT_NE(std::find(before["items"].begin(), before["items"].end(), april),
            before["items"].end());
}

TEST_F(DiaryGatewayTest, TheEveningRunWritesTheDayThatIsEnding) {
  start();
  const Date day = date_of("2026-03-10");
  set_clock(local_ms(day, 23, 49));
  api_post(port_, "/api/_test/schedules/check", Json::object());
  set_clock(local_ms(day, 23, 51));
  const Json ran = api_post(port_, "/api/_test/schedules/check", Json::object()).json();
  EXPECT_EQ(ran["ran"], Json::array({"diary-daily"}));
  EXPECT_EQ(skill("diary-read", {{"date", "2026-03-10"}})["data"]["entry"]["date"], "2026-03-10");
  EXPECT_TRUE(skill("diary-read", {{"date", "2026-03-09"}})["data"]["entry"].is_null());
}

TEST_F(DiaryGatewayTest, AStartAfterThreeMissedDaysWritesThem) {
  // The start-up reads the real clock: the last entry is four days back.
  const Date today = diary::local_date(std::chrono::system_clock::now());
  const Date last = diary::add_days(today, -4);
  start();
  ASSERT_EQ(api_post(port_, "/api/_test/diary/write", {{"date", diary::format_date(last)}}).status,
            200);
  gateway_.reset();
  start();
  std::vector<std::string> dates;
  for (int i = 0; i < 100 && dates.size() < 4; ++i) {
    dates.clear();
    const Json listed = skill("diary-list", Json::object());
    for (const auto& e : listed["data"]["items"]) dates.push_back(e["date"]);
    if (dates.size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> expected;
  for (int back = 1; back <= 4; ++back) {
    expected.push_back(diary::format_date(diary::add_days(today, -back)));
  }
  EXPECT_EQ(dates, expected);
  // A week that ended among these days has its review.
  bool sunday_missed = false;
  for (int back = 1; back <= 4; ++back) {
    sunday_missed |= diary::iso_weekday(diary::add_days(today, -back)) == 7;
  }
  const Json reviews = skill("diary-list", Json::object())["data"]["reviews"];
  bool week_review = false;
  for (const auto& r : reviews) week_review |= r.value("period", "") == "week";
  EXPECT_EQ(week_review, sunday_missed);
}

}  // namespace
}  // namespace korvel::test
