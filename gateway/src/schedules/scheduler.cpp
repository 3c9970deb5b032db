/*
 * Keeps each schedule's next run in memory and starts the skill it names when that time comes,
 * driven by a repeating timer. check reads the clock and reloads the kept state when the
 * schedules' store revision has changed. It recomputes every next run after the clock moves back
 * or the offset changes, then takes every due entry up to now, starts its skill through runners_
 * and writes the last run, status and new next run into the record. due_ holds (instant, id) pairs
 * that mirror the next values in kept_. Every change to a Kept's next must therefore erase or
 * insert its due entry, as recompute and reload do.
 */
#include "schedules/scheduler.h"

#include <iostream>

#include "schedules/cron.h"
#include "schedules/records.h"

namespace korvel::schedules {

namespace chr = std::chrono;

namespace {

// Sets `key` and tells whether that changed the record.
bool set_member(Json& data, const char* key, Json value) {
  // Comparing first avoids rewriting an equal value, so annotate reports no change and the caller
  // skips the store write.
  if (data.contains(key) && data[key] == value) return false;
  data[key] = std::move(value);
  return true;
}

// A run's result as the schedule's record shows it.
void record_outcome(Json& data, const skills::RunResult& result) {
  // A failed run shows "error" whatever its status. last_error prefers the error text and falls
  // back to the summary, and a successful run removes an earlier last_error.
  data["last_status"] = result.ok ? result.status : "error";
  if (!result.ok || result.status == "error") {
    data["last_error"] = result.error.empty() ? result.summary : result.error;
  } else {
    data.erase("last_error");
  }
}

// A started run's result: kept for the check that started it when it comes
// at once, written into the record when it comes later.
struct Outcome {
  // False while runners_.start is still running, so a result delivered during that call is only
  // stored. It is set true afterwards, so a later result writes the record itself.
  bool waiting = false;
  std::optional<skills::RunResult> result;
};

}  // namespace

Scheduler::Scheduler(boost::asio::io_context& io, app::Clock& clock, store::Store& store,
                     skills::Runners& runners, std::unique_ptr<Zone> zone)
    : timer_(io), clock_(clock), store_(store), runners_(runners), zone_(std::move(zone)) {}

void Scheduler::start(chr::milliseconds period) {
  period_ = period;
  arm();
}

void Scheduler::arm() {
  timer_.expires_after(period_);
  // The handler holds a weak pointer, so a pending wait does not keep the scheduler alive. Once
  // the scheduler is gone, or the wait reports an error such as cancellation, the handler returns
  // without arming again.
  timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    auto self = weak.lock();
    if (!self) return;
    // A throwing check is logged and the timer is still armed again, so one failure does not stop
    // later checks.
    try {
      self->check();
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: schedule check failed: " << e.what() << "\n";
    }
    self->arm();
  });
}

void Scheduler::recompute(const std::string& id, Kept& kept, Seconds from) {
  // The old due entry is dropped before anything else, so due_ never keeps a stale instant for
  // this id.
  if (kept.next) due_.erase({*kept.next, id});
  kept.next.reset();
  // A disabled schedule or an unreadable expression is left with no next run and no due entry.
  // annotate shows the expression's error.
  if (!kept.enabled) return;
  const CronRead cron = read_cron(kept.cron);
  if (!cron.cron) return;
  ++searches_;
  kept.next = next_run(*cron.cron, *zone_, from);
  if (kept.next) due_.insert({*kept.next, id});
}

// The record with its next run (and an invalid expression's error) as the
// scheduler sees them; true when that changed it.
bool Scheduler::annotate(Json& data, const Kept& kept) const {
  bool changed =
      set_member(data, "next_run_at", kept.next ? Json(iso_time(*kept.next)) : Json(nullptr));
  const CronRead cron = read_cron(kept.cron);
  if (!cron.cron)
    changed |= set_member(data, "last_error", "invalid cron expression: " + cron.error);
  return changed;
}

void Scheduler::reload(Seconds from) {
  // kept_ starts empty and is refilled only with records still in the store. Whatever remains in
  // `before` afterwards belongs to removed schedules.
  std::map<std::string, Kept> before;
  before.swap(kept_);
  std::vector<std::pair<std::string, Json>> writes;
  for (const auto& record : store_.list(kSchedules)) {
    const Json shown = schedule_json(record);
    Kept fresh{shown["cron"].get<std::string>(), shown["enabled"].get<bool>(), std::nullopt};
    auto old = before.find(record.id);
    Kept* kept = nullptr;
    // When cron and enabled are unchanged, the old next run and due entry are kept without a new
    // search. Otherwise the old due entry is erased and a fresh search runs from `from`.
    if (old != before.end() && old->second.cron == fresh.cron &&
        old->second.enabled == fresh.enabled) {
      kept = &kept_.emplace(record.id, std::move(old->second)).first->second;
    } else {
      if (old != before.end() && old->second.next) due_.erase({*old->second.next, record.id});
      kept = &(kept_[record.id] = std::move(fresh));
      recompute(record.id, *kept, from);
    }
    if (old != before.end()) before.erase(old);
    // annotate works on the raw data, so defaults shown by schedule_json are not written into the
    // record.
    Json data = record.data.is_object() ? record.data : Json::object();
    if (annotate(data, *kept)) writes.emplace_back(record.id, std::move(data));
  }
  // Removed schedules lose their due entries.
  for (const auto& [id, gone] : before) {
    if (gone.next) due_.erase({*gone.next, id});
  }
  // The changed records are written together in one transaction, and nothing is written when
  // nothing changed.
  if (!writes.empty()) {
    store_.transaction([&] {
      for (const auto& [id, data] : writes) store_.put(kSchedules, id, data);
    });
  }
}

std::vector<std::string> Scheduler::check() {
  const Seconds now = chr::floor<chr::seconds>(clock_.now());
  const bool moved_back = last_check_ && now < *last_check_;
  // The first check, and a clock moved back, only look ahead from now.
  const Seconds since = last_check_ && !moved_back ? *last_check_ : now;
  last_check_ = now;
  // Seeding's writes change the revision, so the comparison below loads the diary schedule on a
  // new store.
  seed_schedules(store_);

  // The first check has no previous offset and so never counts as a zone move.
  const auto offset = zone_->offset_at(now);
  const bool zone_moved = offset_ && *offset_ != offset;
  offset_ = offset;
  if (!loaded_ || *loaded_ != store_.revision(kSchedules)) {
    reload(since);
    loaded_ = store_.revision(kSchedules);
  }
  // Every kept schedule is searched again from `since`, and the records whose next_run_at changed
  // are written in one transaction.
  if (moved_back || zone_moved) {
    store_.transaction([&] {
      for (auto& [id, kept] : kept_) {
        recompute(id, kept, since);
        auto record = store_.get(kSchedules, id);
        if (!record) continue;
        Json data = record->data.is_object() ? record->data : Json::object();
        if (annotate(data, kept)) store_.put(kSchedules, id, data);
      }
    });
  }

  // What is due, earliest first.
  std::vector<std::string> ran;
  // The set orders entries by instant, then by id. Runs passed over since the previous check all
  // come out in this one loop.
  while (!due_.empty() && due_.begin()->first <= now) {
    ran.push_back(due_.begin()->second);
    due_.erase(due_.begin());
  }
  // Writes of the scheduler's own are no reason to read the records again;
  // a skill that changes schedules is.
  bool skills_wrote = false;
  for (const auto& id : ran) {
    auto kept = kept_.find(id);
    if (kept == kept_.end()) continue;
    // Its due entry was just erased. If the record turns out to be gone, the schedule is left
    // without a next run.
    kept->second.next.reset();
    auto record = store_.get(kSchedules, id);
    if (!record) continue;
    const Json shown = schedule_json(*record);
    const std::string skill = shown["skill"].get<std::string>();
    const Json args =
        shown.contains("args") && shown["args"].is_object() ? shown["args"] : Json::object();
    // A change in revision across the start shows that the skill itself wrote schedules.
    const auto before_run = store_.revision(kSchedules);
    // A skill that answers later has its outcome written into the record
    // when it comes.
    auto outcome = std::make_shared<Outcome>();
    // start answers false for a skill id it does not know. The callback may run during the call or
    // later.
    const bool known = runners_.start(
        skill, args, skills::Trigger::schedule,
        [outcome, id, weak = weak_from_this()](skills::RunResult result) {
          if (!outcome->waiting) {
            outcome->result = std::move(result);
            return;
          }
          auto self = weak.lock();
          if (!self) return;
          try {
            auto kept_record = self->store_.get(kSchedules, id);
            if (!kept_record || !kept_record->data.is_object()) return;
            Json data = kept_record->data;
            record_outcome(data, result);
            self->store_.put(kSchedules, id, data);
          } catch (const std::exception& e) {
            std::cerr << "korvel-devgateway: the outcome of schedule " << id
                      << " was not recorded: " << e.what() << "\n";
          }
        });
    outcome->waiting = true;
    if (store_.revision(kSchedules) != before_run) skills_wrote = true;
    // The skill may have changed or removed this very record.
    auto fresh = store_.get(kSchedules, id);
    if (!fresh) continue;
    Json data = fresh->data.is_object() ? fresh->data : Json::object();
    // The check's instant is recorded, not the instant the run was due.
    data["last_run_at"] = iso_time(now);
    if (!known) {
      data["last_status"] = "error";
      data["last_error"] = "no skill with the id " + skill;
    } else if (outcome->result) {
      record_outcome(data, *outcome->result);
    }
    // The search starts from now, so any runs passed over collapse into the one just made.
    recompute(id, kept->second, now);
    annotate(data, kept->second);
    store_.put(kSchedules, id, data);
  }
  // Writing this record changed the revision. Adopting that revision here keeps the scheduler's
  // own writes from causing a reload, while a skill's writes still cause one.
  if (!skills_wrote) loaded_ = store_.revision(kSchedules);
  return ran;
}

}  // namespace korvel::schedules
