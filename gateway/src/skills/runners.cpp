/*
 * Keeps one map from skill id to a runner that answers through a callback, so plain runners and
 * runners that answer later go through the same path. `start` wraps the caller's callback so that
 * the observer sees the result before the caller gets it, and so that only the first answer
 * counts. It asks the gate before the runner runs and turns a thrown exception into a failed
 * result. `run` is built on `start` for callers that want the result at once, and `allowed` asks
 * the same gate without running anything.
 */
#include "skills/runners.h"

#include <memory>
#include <utility>

namespace korvel::skills {

// `error` is written only for a failed result, so a successful run's JSON has no `error` member.
Json RunResult::to_json() const {
  Json out = {{"ok", ok}, {"status", status}, {"summary", summary}, {"data", data}};
  if (!ok) out["error"] = error;
  return out;
}

RunResult RunResult::failure(std::string error, std::string status) {
  RunResult r;
  r.ok = false;
  r.status = std::move(status);
  r.error = std::move(error);
  return r;
}

void Runners::add(const std::string& id, Runner run) {
  // Wraps a plain runner in the `LaterRunner` form: it answers `done` before it returns, so
  // `start` handles both kinds the same way.
  runners_[id] = [run = std::move(run)](const Json& args, Answer done) { done(run(args)); };
}

void Runners::add_later(const std::string& id, LaterRunner run) { runners_[id] = std::move(run); }

void Runners::remove(const std::string& id) { runners_.erase(id); }

bool Runners::start(const std::string& id, const Json& args, Trigger trigger, Answer done) {
  auto it = runners_.find(id);
  if (it == runners_.end()) return false;
  // The flag is shared by every copy of `finish`, because a runner may keep or copy `done`. Only
  // the first call passes. For example, a runner that calls `done` and then throws gets its real
  // result recorded, and the catch's failure is dropped.
  auto answered = std::make_shared<bool>(false);
  // The observer is copied now, so a later `set_observer` does not change who sees this run.
  Answer finish = [observer = observer_, id, args, trigger, done = std::move(done),
                   answered](RunResult result) {
    if (std::exchange(*answered, true)) return;
    if (observer) observer(id, args, trigger, result);
    if (done) done(std::move(result));
  };
  try {
    std::optional<RunResult> refused;
    // The gate is asked on every start, whatever the trigger, so a scheduled run of a disabled
    // skill is refused too.
    if (gate_) refused = gate_(id);
    if (refused) {
      finish(std::move(*refused));
    } else {
      // A copy: a runner may add or remove runners while it runs.
      LaterRunner(it->second)(args, finish);
    }
  } catch (const std::exception& e) {
    // This catches throws from the gate or from the synchronous part of the runner. A throw after
    // the runner has answered changes nothing, because of the flag.
    finish(RunResult::failure(std::string("the skill failed: ") + e.what(), "error"));
  }
  // True also when the gate refused or the runner threw; only an unknown id gives false.
  return true;
}

bool Runners::allowed(const std::string& id) const {
  if (!has(id)) return false;
  try {
    // With no gate, every registered skill is allowed. A gate that gives a result, or that throws,
    // counts as a refusal.
    return !gate_ || !gate_(id);
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<RunResult> Runners::run(const std::string& id, const Json& args, Trigger trigger) {
  // Shared so that a runner answering after `run` has returned still writes into a live slot, one
  // that nobody reads.
  auto result = std::make_shared<std::optional<RunResult>>();
  if (!start(id, args, trigger, [result](RunResult r) { *result = std::move(r); }))
    return std::nullopt;
  // Filled only when the runner answered before `start` returned.
  if (*result) return std::move(**result);
  // `ok` keeps its default of true: a started run is not a failure.
  RunResult started;
  started.status = "started";
  started.summary = "started; the result is kept with the skill's runs";
  return started;
}

bool Runners::has(const std::string& id) const { return runners_.count(id) > 0; }

// The map is ordered, so the ids come out sorted.
std::vector<std::string> Runners::ids() const {
  std::vector<std::string> out;
  for (const auto& [id, _] : runners_) out.push_back(id);
  return out;
}

}  // namespace korvel::skills
