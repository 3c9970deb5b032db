// Built-in skills: named operations run through POST /api/skill/{id}. Each
// domain (to-dos, memos, the diary, schedules, skills) adds its own when its
// routes are registered; the skills route looks them up, runs and records them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::skills {

using Json = nlohmann::json;

// What a run answers: {"ok", "status", "error", "summary", "data"}.
struct RunResult {
  bool ok = true;
  std::string status = "completed";
  std::string error;    // set when !ok
  std::string summary;  // one line for people
  Json data = Json::object();

  Json to_json() const;
  static RunResult failure(std::string error, std::string status = "failed");
};

// Runs on the gateway's network thread with the request's `args` object.
using Runner = std::function<RunResult(const Json& args)>;

// Takes a run's result; called once.
using Answer = std::function<void(RunResult)>;
// A runner that answers later (after waiting for a model, say): it starts on
// the network thread, must not hold it, and calls `done` once, on that thread.
using LaterRunner = std::function<void(const Json& args, Answer done)>;

// Who started a run: the interface (POST /api/skill/{id}) or the scheduler.
enum class Trigger { request, schedule };

// Sees every finished run (the skills module records them).
using RunObserver =
    std::function<void(const std::string& id, const Json& args, Trigger, const RunResult&)>;

// Asked before a run: a result stops the run and stands for it (a disabled
// skill answers this way, whoever starts it).
using RunGate = std::function<std::optional<RunResult>(const std::string& id)>;

class Runners {
 public:
  // A second registration of the same id replaces the first.
  void add(const std::string& id, Runner run);
  void add_later(const std::string& id, LaterRunner run);
  void remove(const std::string& id);
  bool has(const std::string& id) const;
  std::vector<std::string> ids() const;

  // Starts a skill; when its result is there the observer sees it, then
  // `done` gets it (at once, or later for a runner that waits). False, and no
  // call, when the id is unknown. A runner that throws gives a failed result
  // instead. A run the gate refuses answers (and is observed with) the gate's
  // result.
  bool start(const std::string& id, const Json& args, Trigger trigger, Answer done);
  // Runs a skill and answers its result when it is there at once; a skill
  // that answers later answers "started" here (its result is recorded when
  // it comes). Nothing when the id is unknown.
  std::optional<RunResult> run(const std::string& id, const Json& args, Trigger trigger);
  // Whether a run would get past the gate now (a disabled skill would not).
  bool allowed(const std::string& id) const;
  void set_observer(RunObserver observer) { observer_ = std::move(observer); }
  void set_gate(RunGate gate) { gate_ = std::move(gate); }

 private:
  std::map<std::string, LaterRunner> runners_;
  RunObserver observer_;
  RunGate gate_;
};

}  // namespace korvel::skills
