// Built-in skills: named operations run through POST /api/skill/{id}. Each
// domain (to-dos, memos, the diary, schedules, skills) adds its own when its
// routes are registered; the skills route looks them up, runs and records them.
#pragma once

#include <functional>
#include <map>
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

class Runners {
 public:
  // A second registration of the same id replaces the first.
  void add(const std::string& id, Runner run);
  const Runner* find(const std::string& id) const;
  std::vector<std::string> ids() const;

 private:
  std::map<std::string, Runner> runners_;
};

}  // namespace korvel::skills
