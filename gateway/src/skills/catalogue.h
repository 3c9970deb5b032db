// The skill templates this gateway ships: each describes a skill, the
// environment values it needs, the files an import writes into its folder,
// an optional schedule and dashboard, and the script its runs execute.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "skills/files.h"
#include "skills/runners.h"

namespace korvel::store {
class Store;
}

namespace korvel::skills {

struct EnvRequirement {
  std::string name;
  bool optional = false;
  std::string description;
};

// A schedule put in place when the template is imported.
struct ScheduleSeed {
  std::string cron;
  std::string description;
};

// What a script sees: its arguments, the gateway's time, stored environment
// values (empty text when unset), earlier notes of the skill and the store.
struct ScriptInput {
  const Json& args;
  std::chrono::system_clock::time_point now;
  std::function<std::string(const std::string& name)> env;
  std::function<std::optional<std::string>(const std::string& filename)> read_note;
  const store::Store& store;
};

// An output note: a Markdown file kept under the skill's outputs folder.
struct Note {
  std::string filename;
  std::string content;
};

struct ScriptOutcome {
  RunResult result;
  std::optional<Note> note;
};

using Script = ScriptOutcome (*)(const ScriptInput&);

struct Template {
  std::string id;
  std::string name;
  std::string description;
  std::string version;  // dotted numbers, compared part by part
  std::string runtime;
  std::vector<std::string> details;
  std::string command;
  std::vector<std::string> phrases;
  std::vector<EnvRequirement> env;
  std::string view_html;  // the dashboard's body; empty: no dashboard
  std::optional<ScheduleSeed> schedule;
  Script script = nullptr;

  // The files an import writes (SKILL.md, view.html for a dashboard).
  FileSet files() const;
  // The detail record (`id`, `name`, `description`, `details`, `runtime`, `invocation`).
  Json detail() const;
};

const std::vector<Template>& catalogue();
const Template* find_template(const std::string& id);

// Compares dotted version texts numerically ("1.10" > "1.9"); a part that is
// not a number counts as 0.
int compare_versions(const std::string& a, const std::string& b);

// The Markdown of SKILL.md for a template's fields.
std::string skill_markdown(const Template& t);

}  // namespace korvel::skills
