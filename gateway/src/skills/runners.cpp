#include "skills/runners.h"

namespace korvel::skills {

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

void Runners::add(const std::string& id, Runner run) { runners_[id] = std::move(run); }

void Runners::remove(const std::string& id) { runners_.erase(id); }

std::optional<RunResult> Runners::run(const std::string& id, const Json& args, Trigger trigger) {
  const Runner* runner = find(id);
  if (!runner) return std::nullopt;
  RunResult result;
  try {
    std::optional<RunResult> refused;
    if (gate_) refused = gate_(id);
    // A copy: a runner may add or remove runners while it runs.
    result = refused ? std::move(*refused) : Runner(*runner)(args);
  } catch (const std::exception& e) {
    result = RunResult::failure(std::string("the skill failed: ") + e.what(), "error");
  }
  if (observer_) observer_(id, args, trigger, result);
  return result;
}

bool Runners::allowed(const std::string& id) const {
  if (!find(id)) return false;
  try {
    return !gate_ || !gate_(id);
  } catch (const std::exception&) {
    return false;
  }
}

const Runner* Runners::find(const std::string& id) const {
  auto it = runners_.find(id);
  return it == runners_.end() ? nullptr : &it->second;
}

std::vector<std::string> Runners::ids() const {
  std::vector<std::string> out;
  for (const auto& [id, _] : runners_) out.push_back(id);
  return out;
}

}  // namespace korvel::skills
