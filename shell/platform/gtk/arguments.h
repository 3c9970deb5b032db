// Checking the members of a call's argument object before a command runs.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::gtk {

enum class ArgType { String, Boolean, Array, Any };

struct ArgSpec {
  std::string_view name;
  ArgType type;
  bool required = false;
  bool nullable = false;  // null counts as absent
};

// The error text for the first member that is missing or of the wrong type;
// nothing when the arguments fit. Members not listed are ignored.
std::optional<std::string> check_arguments(const nlohmann::json& args,
                                           std::initializer_list<ArgSpec> specs);

}  // namespace korvel::gtk
