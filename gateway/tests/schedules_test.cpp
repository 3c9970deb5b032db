// Schedules: reading cron expressions, next runs across daylight saving time,
// the scheduler on a moved clock, and the schedule endpoints and skills.
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <thread>

#include "schedules/cron.h"
#include "schedules/records.h"
#include "schedules/scheduler.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

namespace chr = std::chrono;
using schedules::Seconds;

constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

Seconds at(const std::string& iso) {
  // "YYYY-MM-DDTHH:MM:SSZ"
  const int y = std::stoi(iso.substr(0, 4));
  const unsigned mo = static_cast<unsigned>(std::stoi(iso.substr(5, 2)));
  const unsigned d = static_cast<unsigned>(std::stoi(iso.substr(8, 2)));
  const chr::sys_days day{chr::year{y} / chr::month{mo} / chr::day{d}};
  return day + chr::hours(std::stoi(iso.substr(11, 2))) +
         chr::minutes(std::stoi(iso.substr(14, 2))) + chr::seconds(std::stoi(iso.substr(17, 2)));
}

std::string next_of(const std::string& cron, const char* zone_rule, const std::string& after) {
  auto read = schedules::read_cron(cron);
  if (!read.cron) return "invalid: " + read.error;
  auto zone = schedules::rule_zone(zone_rule);
  if (!zone) return "bad zone";
  auto next = schedules::next_run(*read.cron, *zone, at(after));
  return next ? schedules::iso_time(*next) : "never";
}

TEST(CronTest, ExpressionsAreCheckedFieldByField) {
  struct Case {
    const char* cron;
    const char* error;  // empty when valid; otherwise a part of the error text
  };
  const std::vector<Case> cases = {
      {"* * * * *", ""},
      {"  */15   * * * *  ", ""},
      {"0 9 * * 1-5", ""},
      {"0 9 * * 7", ""},
      {"0 9 * * 5-7", ""},
      {"0 0 1,15 * *", ""},
      {"5-10/2 * * * *", ""},
      {"0 9 31 2 *", ""},  // reads, but never runs (below)
      {"0 25 * * *", "hour 25 is out of range (0 to 23)"},
      {"60 * * * *", "minute 60 is out of range"},
      {"0 9 0 * *", "day of month 0 is out of range (1 to 31)"},
      {"0 9 * 13 *", "month 13 is out of range"},
      {"0 9 * * 8", "day of week 8 is out of range (0 to 7)"},
      {"0 9 * * 1,1,8", "day of week 8"},
      {"* * * *", "five fields"},
      {"* * * * * *", "this one has 6"},
      {"", "this one has 0"},
      {"0 9 * * MON", "only numbers"},
      {"0 9 * JAN *", "only numbers"},
      {"*/0 * * * *", "step"},
      {"*/61 * * * *", "step"},
      {"5/10 * * * *", "a step needs"},
      {"10-5 * * * *", "runs backwards"},
      {"1,,2 * * * *", "empty list item"},
      {"0 9 * * 1-", "not a number or a range"},
      {"-1 * * * *", "not a number or a range"},
      {"0 9 * * 0001", "not a number or a range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cron);
    auto read = schedules::read_cron(c.cron);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(read.cron) << read.error;
    } else {
      EXPECT_FALSE(read.cron);
      EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    }
  }
  // Day 7 is Sunday, the same day as 0.
  EXPECT_EQ(schedules::read_cron("0 9 * * 7").cron->weekdays,
            schedules::read_cron("0 9 * * 0").cron->weekdays);

  struct Never {
    const char* cron;
    bool never;
  };
  for (const auto& c : std::vector<Never>{{"0 9 31 2 *", true},
                                          {"0 9 30,31 2 *", true},
                                          {"0 9 31 4,6,9,11 *", true},
                                          {"0 9 31 2 1", false},  // either day field: Mondays
                                          {"0 9 29 2 *", false},
                                          {"0 9 31 1-2 *", false}}) {
    SCOPED_TRACE(c.cron);
    EXPECT_EQ(schedules::read_cron(c.cron).cron->never_runs(), c.never);
  }
}

TEST(CronTest, NextRuns) {
  struct Case {
    const char* cron;
    const char* zone;
    const char* after;
    const char* next;
  };
  // 2026-01-10 is a Saturday; New York changes clocks on 2026-03-08 at 02:00
  // (to 03:00) and on 2026-11-01 at 02:00 (back to 01:00).
  const std::vector<Case> cases = {
      {"0 9 * * *", "UTC0", "2026-01-10T08:59:00Z", "2026-01-10T09:00:00.000Z"},
      {"0 9 * * *", "UTC0", "2026-01-10T09:00:00Z", "2026-01-11T09:00:00.000Z"},
      {"0 9 * * 7", "UTC0", "2026-01-10T12:00:00Z", "2026-01-11T09:00:00.000Z"},
      {"59 23 31 12 *", "UTC0", "2026-01-10T00:00:00Z", "2026-12-31T23:59:00.000Z"},
      // Both day fields restricted: the 13th or a Friday, whichever comes first
      // (Tuesday the 13th, not Friday 13 February).
      {"0 0 13 * 5", "UTC0", "2026-01-10T00:00:00Z", "2026-01-13T00:00:00.000Z"},
      {"0 0 13 * 5", "UTC0", "2026-01-13T00:00:00Z", "2026-01-16T00:00:00.000Z"},
      // A day field written from "*" restricts together with the other: odd
      // days that are Mondays.
      {"0 0 */2 * 1", "UTC0", "2026-01-10T00:00:00Z", "2026-01-19T00:00:00.000Z"},
      {"0 0 1 */3 *", "UTC0", "2026-01-10T00:00:00Z", "2026-04-01T00:00:00.000Z"},
      {"0 0 29 2 *", "UTC0", "2026-01-10T00:00:00Z", "2028-02-29T00:00:00.000Z"},
      {"0 9 31 2 *", "UTC0", "2026-01-10T00:00:00Z", "never"},
      {"0 9 * * *", "JST-9", "2026-01-10T00:00:00Z", "2026-01-11T00:00:00.000Z"},
      {"0 9 * * *", kNewYork, "2026-03-07T15:00:00Z", "2026-03-08T13:00:00.000Z"},
      // Spring: 02:30 does not exist and runs once, at 03:30.
      {"30 2 * * *", kNewYork, "2026-03-08T06:00:00Z", "2026-03-08T07:30:00.000Z"},
      {"30 2 * * *", kNewYork, "2026-03-08T07:30:00Z", "2026-03-09T06:30:00.000Z"},
      {"0 3 * * *", kNewYork, "2026-03-08T06:00:00Z", "2026-03-08T07:00:00.000Z"},
      {"*/30 * * * *", kNewYork, "2026-03-08T06:45:00Z", "2026-03-08T07:00:00.000Z"},
      {"*/30 * * * *", kNewYork, "2026-03-08T07:00:00Z", "2026-03-08T07:30:00.000Z"},
      // Autumn: 01:30 happens twice and runs only the first time.
      {"30 1 * * *", kNewYork, "2026-11-01T04:00:00Z", "2026-11-01T05:30:00.000Z"},
      {"30 1 * * *", kNewYork, "2026-11-01T05:30:00Z", "2026-11-02T06:30:00.000Z"},
      {"*/30 * * * *", kNewYork, "2026-11-01T05:45:00Z", "2026-11-01T07:00:00.000Z"},
      {"0 9 * * *", kNewYork, "2026-11-01T12:00:00Z", "2026-11-01T14:00:00.000Z"},
      // Standing exactly on a matching minute: the next run is strictly later.
      {"* */6 * * *", kNewYork, "2026-01-10T23:00:00Z", "2026-01-10T23:01:00.000Z"},
      {"* */6 * * *", kNewYork, "2026-07-10T22:00:00Z", "2026-07-10T22:01:00.000Z"},
      {"* */6 * * *", kNewYork, "2026-07-10T22:59:00Z", "2026-07-11T04:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cron) + " after " + c.after + " in " + c.zone);
    EXPECT_EQ(next_of(c.cron, c.zone, c.after), c.next);
  }
}

// A scheduler on its own store, clock and skills, in New York time.
class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = store::Store::open((dir_.path() / "s.db").string(), error);
    ASSERT_TRUE(store_) << error;
    runners_.add("probe", [this](const Json& args) {
      calls_.push_back(args);
      return skills::RunResult{};
    });
    // The diary's schedule is put in place once; removed, it stays away.
    schedules::seed_schedules(*store_);
    store_->remove(schedules::kSchedules, schedules::kDiaryScheduleId);
    scheduler_ = std::make_shared<schedules::Scheduler>(io_, clock_, *store_, runners_,
                                                        schedules::rule_zone(kNewYork));
  }
  void put(const std::string& id, const Json& data) {
    store_->put(schedules::kSchedules, id, data);
  }
  Json record(const std::string& id) { return store_->get(schedules::kSchedules, id)->data; }
  std::vector<std::string> check_at(const std::string& iso) {
    clock_.set(at(iso));
    return scheduler_->check();
  }

  TempDir dir_;
  boost::asio::io_context io_;
  app::Clock clock_;
  skills::Runners runners_;
  std::unique_ptr<store::Store> store_;
  std::shared_ptr<schedules::Scheduler> scheduler_;
  std::vector<Json> calls_;
};

TEST_F(SchedulerTest, RunsEachScheduleOnceWhenItsTimeIsPassed) {
  put("night", {{"skill", "probe"}, {"cron", "30 2 * * *"}, {"args", {{"n", 1}}}});
  put("off", {{"skill", "probe"}, {"cron", "* * * * *"}, {"enabled", false}});
  put("ghost", {{"skill", "no-such-skill"}, {"cron", "0 3 * * *"}});
  put("broken", {{"skill", "probe"}, {"cron", "0 25 * * *"}});

  EXPECT_TRUE(check_at("2026-03-08T06:00:00Z").empty());  // the first check only looks ahead
  EXPECT_EQ(record("night")["next_run_at"], "2026-03-08T07:30:00.000Z");
  EXPECT_TRUE(record("off")["next_run_at"].is_null());
  EXPECT_TRUE(record("broken")["next_run_at"].is_null());
  EXPECT_NE(record("broken")["last_error"].get<std::string>().find("hour 25"), std::string::npos);

  // The skipped hour of the spring change: 02:30 runs once, at 03:30.
  EXPECT_EQ(check_at("2026-03-08T06:59:59Z"), std::vector<std::string>{});
  EXPECT_EQ(check_at("2026-03-08T07:00:00Z"), std::vector<std::string>{"ghost"});
  EXPECT_EQ(record("ghost")["last_status"], "error");
  EXPECT_EQ(check_at("2026-03-08T07:30:00Z"), std::vector<std::string>{"night"});
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0], Json({{"n", 1}}));
  EXPECT_EQ(record("night")["last_run_at"], "2026-03-08T07:30:00.000Z");
  EXPECT_EQ(record("night")["last_status"], "completed");
  EXPECT_EQ(record("night")["next_run_at"], "2026-03-09T06:30:00.000Z");
  EXPECT_TRUE(check_at("2026-03-08T07:30:30Z").empty());

  // Ten days later: ten runs were passed over; each schedule runs once.
  auto ran = check_at("2026-03-18T12:00:00Z");
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"ghost", "night"}));
  EXPECT_EQ(calls_.size(), 2u);
  // A clock moved back runs nothing and looks ahead from the new time.
  EXPECT_TRUE(check_at("2026-03-01T12:00:00Z").empty());
  EXPECT_EQ(record("night")["next_run_at"], "2026-03-02T07:30:00.000Z");
  EXPECT_EQ(calls_.size(), 2u);
}

// A skill that answers later (one that waits for a model) has its outcome
// written into the schedule's record when it comes.
TEST_F(SchedulerTest, LaterAnswerIsRecordedWhenItComes) {
  skills::Answer answer;
  runners_.add_later("slow", [&](const Json&, skills::Answer done) { answer = std::move(done); });
  put("nightly", {{"skill", "slow"}, {"cron", "0 3 * * *"}});
  check_at("2026-06-01T06:00:00Z");
  EXPECT_EQ(check_at("2026-06-01T07:00:00Z"), std::vector<std::string>{"nightly"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(record("nightly")["last_run_at"], "2026-06-01T07:00:00.000Z");
  EXPECT_FALSE(record("nightly").contains("last_status"));
  answer(skills::RunResult::failure("the model did not answer"));
  EXPECT_EQ(record("nightly")["last_status"], "error");
  EXPECT_EQ(record("nightly")["last_error"], "the model did not answer");
  EXPECT_EQ(record("nightly")["next_run_at"], "2026-06-02T07:00:00.000Z");
}

TEST_F(SchedulerTest, RepeatedHourRunsOnceAndTheTimerNoticesAMovedClock) {
  put("late", {{"skill", "probe"}, {"cron", "30 1 * * *"}});
  check_at("2026-11-01T05:00:00Z");
  EXPECT_EQ(check_at("2026-11-01T05:30:00Z"), std::vector<std::string>{"late"});
  EXPECT_TRUE(check_at("2026-11-01T06:30:00Z").empty());  // 01:30 again, now standard time
  EXPECT_EQ(record("late")["next_run_at"], "2026-11-02T06:30:00.000Z");
  ASSERT_EQ(calls_.size(), 1u);

  // The periodic check sees the clock jump over the next run.
  scheduler_->start(chr::milliseconds(10));
  io_.run_for(chr::milliseconds(50));
  clock_.set(at("2026-11-02T07:00:00Z"));
  for (int i = 0; i < 200 && calls_.size() < 2; ++i) io_.run_for(chr::milliseconds(10));
  EXPECT_EQ(calls_.size(), 2u);
  io_.run_for(chr::milliseconds(50));
  EXPECT_EQ(calls_.size(), 2u);
}

// With many schedules a check works out next runs only for what is due or
// changed: the kept runs stand between checks.
TEST_F(SchedulerTest, ChecksCostOnlyWhatIsDueOrChanged) {
  constexpr int kSchedules = 20000;
  store_->transaction([&] {
    for (int i = 0; i < kSchedules; ++i) {
      const std::string cron =
          std::to_string(i % 60) + " " + std::to_string(i / 60 % 24) + " * * *";
      put("s" + std::to_string(i), {{"skill", "probe"}, {"cron", cron}});
    }
  });
  // 2026-01-10 12:00 in New York (17:00Z); schedules at 12:mm are i in [720, 780) + k*1440.
  EXPECT_TRUE(check_at("2026-01-10T17:00:00Z").empty());
  const auto searches = [&] { return scheduler_->next_run_searches(); };
  EXPECT_EQ(searches(), static_cast<std::size_t>(kSchedules));
  EXPECT_EQ(record("s19999")["next_run_at"], "2026-01-11T02:19:00.000Z");  // 21:19

  struct Step {
    const char* at;
    std::size_t ran;       // schedules due since the previous check
    std::size_t searched;  // next runs worked out by this check
  };
  const Step steps[] = {
      {"2026-01-10T17:00:01Z", 0, 0},   {"2026-01-10T17:00:30Z", 0, 0},
      {"2026-01-10T17:01:00Z", 14, 14},  // minute 1 of hour 12: i = 721 + k*1440
      {"2026-01-10T17:01:01Z", 0, 0},   {"2026-01-10T17:03:00Z", 28, 28},  // minutes 2 and 3
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    const auto before = searches();
    EXPECT_EQ(check_at(step.at).size(), step.ran);
    EXPECT_EQ(searches() - before, step.searched);
  }

  // An edited schedule is worked out again, alone.
  put("s5", {{"skill", "probe"}, {"cron", "30 12 * * *"}});
  auto before = searches();
  EXPECT_TRUE(check_at("2026-01-10T17:03:01Z").empty());
  EXPECT_EQ(searches() - before, 1u);
  EXPECT_EQ(record("s5")["next_run_at"], "2026-01-10T17:30:00.000Z");
  // A clock moved back works every schedule out again.
  before = searches();
  EXPECT_TRUE(check_at("2026-01-09T17:00:00Z").empty());
  EXPECT_EQ(searches() - before, static_cast<std::size_t>(kSchedules));
  EXPECT_EQ(record("s5")["next_run_at"], "2026-01-09T17:30:00.000Z");
}

class SchedulesApiTest : public GatewayTest {
 protected:
  Json run(const std::string& skill, const Json& args) {
    auto res = api_post(port_, "/api/skill/" + skill, {{"args", args}});
    EXPECT_EQ(res.status, 200);
    return res.json();
  }
  Json schedules() {
    auto res = api_get(port_, "/api/schedules");
    EXPECT_EQ(res.status, 200);
    return res.json()["schedules"];
  }
  Json find(const std::string& id) {
    for (const auto& s : schedules()) {
      if (s["id"] == id) return s;
    }
    return nullptr;
  }
};

TEST_F(SchedulesApiTest, DiaryScheduleIsSeededOnce) {
  auto diary = find("diary-daily");
  ASSERT_TRUE(diary.is_object());
  EXPECT_EQ(diary["skill"], "diary-write");
  EXPECT_EQ(diary["cron"], "50 23 * * *");
  EXPECT_EQ(diary["enabled"], true);

  // Removed, it stays removed across a restart; a wiped store gets it back.
  EXPECT_EQ(run("schedule-remove", {{"id", "diary-daily"}})["ok"], true);
  TearDown();
  gateway_ = start_gateway(config_);
  ASSERT_TRUE(gateway_);
  port_ = gateway_->port();
  EXPECT_TRUE(schedules().empty());
  EXPECT_EQ(api_post(port_, "/api/_test/reset", Json::object()).status, 200);
  EXPECT_TRUE(find("diary-daily").is_object());
}

TEST_F(SchedulesApiTest, EditAndRemove) {
  ASSERT_EQ(api_post(port_, "/api/_test/schedules",
                     {{"id", "memo-digest"}, {"skill", "memo-digest"}, {"cron", "0 8 * * *"}})
                .status,
            200);
  struct Refusal {
    const char* name;
    Json args;
    const char* error;
  };
  const std::vector<Refusal> refusals = {
      {"hour 25", {{"id", "memo-digest"}, {"cron", "0 25 * * *"}}, "hour 25 is out of range"},
      {"never runs", {{"id", "memo-digest"}, {"cron", "0 9 31 2 *"}}, "never runs"},
      {"weekday 8", {{"id", "memo-digest"}, {"cron", "0 9 * * 1,1,8"}}, "day of week 8"},
      {"four fields", {{"id", "memo-digest"}, {"cron", "0 9 * *"}}, "five fields"},
      {"cron not text", {{"id", "memo-digest"}, {"cron", 9}}, "cron"},
      {"no id", {{"cron", "0 9 * * *"}}, "id"},
      {"unknown id", {{"id", "nope"}, {"cron", "0 9 * * *"}}, "no schedule with the id nope"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    auto body = run("schedule-edit", r.args);
    EXPECT_EQ(body["ok"], false);
    EXPECT_NE(body.value("error", std::string()).find(r.error), std::string::npos) << body;
  }
  EXPECT_EQ(find("memo-digest")["cron"], "0 8 * * *");

  // A day list is kept as written; spacing is tidied.
  auto body = run("schedule-edit", {{"id", "memo-digest"}, {"cron", " 30  7 * * 5,1 "}});
  EXPECT_EQ(body["ok"], true) << body;
  auto saved = find("memo-digest");
  EXPECT_EQ(saved["cron"], "30 7 * * 5,1");
  EXPECT_TRUE(saved["next_run_at"].is_string());
  EXPECT_EQ(saved["skill"], "memo-digest");

  EXPECT_EQ(run("schedule-remove", {{"id", "memo-digest"}})["ok"], true);
  EXPECT_TRUE(find("memo-digest").is_null());
  EXPECT_EQ(run("schedule-remove", {{"id", "memo-digest"}})["ok"], false);
}

TEST_F(SchedulesApiTest, MovedClockRunsTheSchedule) {
  ASSERT_EQ(api_post(port_, "/api/_test/schedules",
                     {{"id", "tidy"},
                      {"skill", "schedule-remove"},
                      {"cron", "0 12 * * *"},
                      {"args", {{"id", "victim"}}}})
                .status,
            200);
  api_post(port_, "/api/_test/schedules",
           {{"id", "victim"}, {"skill", "x"}, {"cron", "0 1 1 1 *"}});
  // Noon tomorrow in the machine's time has passed once the clock is two days on.
  api_post(port_, "/api/_test/clock", {{"epoch_ms", 1767225600000}});  // 2026-01-01T00:00Z
  api_post(port_, "/api/_test/schedules/check", Json::object());
  api_post(port_, "/api/_test/clock", {{"epoch_ms", 1767225600000 + 2 * 86400000LL}});
  Json tidy;
  for (int i = 0; i < 50 && !(tidy = find("tidy")).contains("last_run_at"); ++i)
    std::this_thread::sleep_for(chr::milliseconds(100));
  EXPECT_EQ(tidy["last_status"], "completed") << tidy;
  EXPECT_TRUE(find("victim").is_null());
}

}  // namespace
}  // namespace korvel::test
