// The built-in skills a model may call as tools on the user's word: each
// one's purpose and the JSON schema of its arguments, and the check of a
// call's arguments against that schema before it runs. Deleting is never
// offered; a disabled skill is not offered either.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skills/runners.h"

namespace korvel::skills {

struct Tool {
  std::string name;  // the skill's id
  std::string description;
  Json parameters;   // a JSON schema of an object
};

// The tools a model is offered now: those whose skill is there and enabled.
std::vector<Tool> offered_tools(const Runners& runners);

// Nothing when `args` fit the tool's schema: only known members, of their
// types and sizes, required ones present, names without path parts.
// Otherwise what is wrong, said so the model can correct its call.
std::optional<std::string> check_tool_arguments(const std::string& name, const Json& args);

}  // namespace korvel::skills
