// The options of a run request and the prompt a run starts with.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace korvel::tasks {

using Json = nlohmann::json;

struct RunOptions {
  std::string provider;       // "claude-code" or "codex"; empty: the task's or the default
  std::string connection_id;  // a local-project connection, or
  std::string project_path;   // "~" or a folder
  std::string model;
  std::string effort;
  std::string prompt;  // a revision's prompt; empty for a first run
};

struct RunOptionsCheck {
  RunOptions options;
  std::string error;  // set when the body is refused (400)
};

// Reads {provider, connection_id | project_path, model, effort, prompt}; every
// member is optional, but a present one must be a text, and provider and
// effort must be ones the runners know.
RunOptionsCheck read_run_options(const Json& body);

bool known_provider(const std::string& provider);
bool known_effort(const std::string& effort);

// What a first run of the task is asked: its title, its description and,
// when given, an extra instruction.
std::string task_prompt(const Json& task, const std::string& extra);

}  // namespace korvel::tasks
