// The diary: an entry per day written from the day's conversations, to-dos
// and notes, with weekly and monthly reviews. Read through the built-in
// skills "diary-list" and "diary-read"; "diary-write" writes a day (the daily schedule runs
// it at 23:50 for the day that is ending), through the chat role's model when
// one answers. At start-up the days missed while
// the gateway was off are written, with the reviews they complete.
#include "diary/activity.h"
#include "diary/book.h"
#include "diary/writer.h"
#include "routes/routes.h"
#include "schedules/records.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <iostream>
#include <memory>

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

// Writes a day's log and hands the run's result to `done`: the entry through
// the chat role's model when one answers, else composed by rule, and the
// result says which.
void write_day(app::Context& ctx, const std::shared_ptr<diary::Book>& book, const diary::Date& day,
               skills::Answer done) {
  auto activity = std::make_shared<diary::DayActivity>(
      diary::gather_day(day, ctx.threads, ctx.store, ctx.config.data_dir / "notes"));
  const bool asking = ctx.engine.model_for("chat").has_value();
  auto finish = [book, activity, asking, done](std::optional<std::string> reply) {
    RunResult out;
    try {
      Json composed = diary::compose_entry(*activity);
      auto written = reply ? diary::read_entry(*reply, composed) : std::nullopt;
      const bool by_model = written.has_value();
      auto kept = book->write_day(*activity, by_model ? std::move(*written) : std::move(composed));
      out.summary = "wrote the log of " + diary::format_date(activity->date);
      if (!by_model)
        out.summary += asking ? " by rule, as the chat model gave no usable answer"
                              : " by rule, as no model holds the chat role";
      Json reviews = Json::array();
      for (auto& r : kept.reviews) {
        out.summary += ", the " + r.value("period", std::string()) + " review " +
                       r.value("key", std::string());
        reviews.push_back(std::move(r));
      }
      out.data = {{"entry", std::move(kept.entry)},
                  {"reviews", std::move(reviews)},
                  {"by", by_model ? "model" : "scripted"}};
    } catch (const std::exception& e) {
      out = RunResult::failure(std::string("the log could not be written: ") + e.what(), "error");
    }
    done(std::move(out));
  };
  if (!asking) return finish(std::nullopt);
  ctx.engine.ask("chat", diary::entry_instruction(), diary::entry_question(*activity), finish);
}

void write_diary(app::Context& ctx, const std::shared_ptr<diary::Book>& book, const Json& args,
                 skills::Answer done) {
  std::string error;
  const diary::Date today = diary::local_date(ctx.clock.now());
  auto date = date_arg(args, false, error);
  if (!error.empty()) return done(RunResult::failure(error));
  const diary::Date day = date.value_or(diary::ending_day(ctx.clock.now()));
  if (day > today) return done(RunResult::failure("cannot write the log of a day still to come"));
  write_day(ctx, book, day, std::move(done));
}

// Writes the days missed while the gateway was off, one after the other and
// oldest first, so each week or month they end gets its review. Nothing when
// the daily run is off.
void catch_up(app::Context& ctx, const std::shared_ptr<diary::Book>& book,
              std::shared_ptr<std::vector<diary::Date>> days, std::size_t next) {
  if (next >= days->size()) return;
  try {
    write_day(ctx, book, (*days)[next], [&ctx, book, days, next](RunResult r) {
      if (!r.ok) std::cerr << "korvel-devgateway: catching up the diary: " << r.error << "\n";
      catch_up(ctx, book, days, next + 1);
    });
  } catch (const std::exception& e) {
    std::cerr << "korvel-devgateway: catching up the diary: " << e.what() << "\n";
  }
}

void catch_up(app::Context& ctx, const std::shared_ptr<diary::Book>& book) {
  auto schedule = ctx.store.get(schedules::kSchedules, schedules::kDiaryScheduleId);
  if (!schedule || !schedules::schedule_json(*schedule).value("enabled", false)) return;
  const diary::Date today = diary::local_date(ctx.clock.now());
  catch_up(ctx, book,
           std::make_shared<std::vector<diary::Date>>(
               diary::missed_days(book->last_date(), today, kCatchUpDays)),
           0);
}

}  // namespace

void register_diary(http::Router& router, app::Context& ctx) {
  auto book = std::make_shared<diary::Book>(ctx.store);
  ctx.skill_runners.add("diary-list", [book](const Json& args) { return list_diary(*book, args); });
  ctx.skill_runners.add("diary-read", [book](const Json& args) { return read_diary(*book, args); });
  ctx.skill_runners.add_later("diary-write", [&ctx, book](const Json& args, skills::Answer done) {
    write_diary(ctx, book, args, std::move(done));
  });
  // Once the loop runs, as the scheduler's own runs do.
  boost::asio::post(ctx.io, [&ctx, book] { catch_up(ctx, book); });

  if (ctx.config.test_hooks) {
    // Writes the log of a given day: {"date": "YYYY-MM-DD"}.
    router.add_deferred("POST", "/api/_test/diary/write",
                        [&ctx, book](Request& req, std::function<void(Response)> answer) {
                          auto body = http::parse_json_object(req, false);
                          if (body.failure) return answer(*body.failure);
                          if (!body.value.contains("date"))
                            return answer(http::error_response(400, "date is required"));
                          write_diary(ctx, book, body.value, [answer](RunResult r) {
                            settle(answer, [&] {
                              answer(r.ok ? http::ok_response(r.data)
                                          : http::error_response(400, r.error));
                            });
                          });
                        });
  }
}

}  // namespace korvel::routes
