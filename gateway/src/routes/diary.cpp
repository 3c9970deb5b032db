// The diary: an entry per day written from the day's conversations, to-dos
// and notes, with weekly and monthly reviews. Read through the built-in
// skills "diary-list" and "diary-read"; "diary-write" writes a day (the daily schedule runs
// it at 23:50 for the day that is ending). At start-up the days missed while
// the gateway was off are written, with the reviews they complete.
#include "diary/activity.h"
#include "diary/book.h"
#include "routes/routes.h"
#include "schedules/records.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace korvel::routes {

namespace {

using skills::RunResult;

constexpr const char* kBadDate = "date must be a calendar date written YYYY-MM-DD";
// How far back a start-up writes the days the gateway was off.
constexpr int kCatchUpDays = 7;

// The `date` argument: nothing when absent, an error text when malformed.
std::optional<diary::Date> date_arg(const Json& args, bool required, std::string& error) {
  auto it = args.find("date");
  if (it == args.end() || it->is_null()) {
    if (required) error = "date is required";
    return std::nullopt;
  }
  auto d = it->is_string() ? diary::parse_date(it->get<std::string>()) : std::nullopt;
  if (!d) error = kBadDate;
  return d;
}

RunResult list_diary(const diary::Book& book, const Json& args) {
  std::size_t limit = 0;  // 0: every entry
  if (auto it = args.find("limit"); it != args.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<long long>() < 1)
      return RunResult::failure("limit must be a whole number of at least 1");
    limit = static_cast<std::size_t>(it->get<long long>());
  }
  Json items = Json::array();
  for (auto& e : book.entries()) {
    if (limit > 0 && items.size() >= limit) break;
    items.push_back(std::move(e));
  }
  Json reviews = Json::array();
  for (auto& r : book.reviews()) reviews.push_back(std::move(r));
  RunResult out;
  out.summary =
      std::to_string(items.size()) + " entries, " + std::to_string(reviews.size()) + " reviews";
  out.data = {{"items", std::move(items)}, {"reviews", std::move(reviews)}};
  return out;
}

RunResult read_diary(const diary::Book& book, const Json& args) {
  std::string error;
  auto date = date_arg(args, true, error);
  if (!date) return RunResult::failure(error);
  RunResult out;
  auto entry = book.entry(*date);
  out.summary =
      entry ? "entry of " + diary::format_date(*date) : "no entry for " + diary::format_date(*date);
  out.data = {{"entry", entry ? *entry : Json(nullptr)}};
  return out;
}

RunResult write_diary(app::Context& ctx, diary::Book& book, const Json& args) {
  std::string error;
  const diary::Date today = diary::local_date(ctx.clock.now());
  auto date = date_arg(args, false, error);
  if (!error.empty()) return RunResult::failure(error);
  const diary::Date day = date.value_or(diary::ending_day(ctx.clock.now()));
  if (day > today) return RunResult::failure("cannot write the log of a day still to come");
  auto activity = diary::gather_day(day, ctx.threads, ctx.store, ctx.config.data_dir / "notes");
  auto written = book.write_day(activity);
  RunResult out;
  out.summary = "wrote the log of " + diary::format_date(day);
  Json reviews = Json::array();
  for (auto& r : written.reviews) {
    out.summary +=
        ", the " + r.value("period", std::string()) + " review " + r.value("key", std::string());
    reviews.push_back(std::move(r));
  }
  out.data = {{"entry", std::move(written.entry)}, {"reviews", std::move(reviews)}};
  return out;
}

// Writes the days missed while the gateway was off, oldest first, so each
// week or month they end gets its review. Nothing when the daily run is off.
void catch_up(app::Context& ctx, diary::Book& book) {
  auto schedule = ctx.store.get(schedules::kSchedules, schedules::kDiaryScheduleId);
  if (!schedule || !schedules::schedule_json(*schedule).value("enabled", false)) return;
  const diary::Date today = diary::local_date(ctx.clock.now());
  for (const diary::Date& day : diary::missed_days(book.last_date(), today, kCatchUpDays)) {
    book.write_day(diary::gather_day(day, ctx.threads, ctx.store, ctx.config.data_dir / "notes"));
  }
}

}  // namespace

void register_diary(http::Router& router, app::Context& ctx) {
  auto book = std::make_shared<diary::Book>(ctx.store);
  ctx.skill_runners.add("diary-list", [book](const Json& args) { return list_diary(*book, args); });
  ctx.skill_runners.add("diary-read", [book](const Json& args) { return read_diary(*book, args); });
  ctx.skill_runners.add("diary-write",
                        [&ctx, book](const Json& args) { return write_diary(ctx, *book, args); });
  // Once the loop runs, as the scheduler's own runs do.
  boost::asio::post(ctx.io, [&ctx, book] { catch_up(ctx, *book); });

  if (ctx.config.test_hooks) {
    // Writes the log of a given day: {"date": "YYYY-MM-DD"}.
    router.post("/api/_test/diary/write", [&ctx, book](Request& req) {
      auto body = http::parse_json_object(req, false);
      if (body.failure) return *body.failure;
      if (!body.value.contains("date")) return http::error_response(400, "date is required");
      RunResult r = write_diary(ctx, *book, body.value);
      if (!r.ok) return http::error_response(400, r.error);
      return http::ok_response(r.data);
    });
  }
}

}  // namespace korvel::routes
