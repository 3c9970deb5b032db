/*
 * Validates a JSON argument object against a list of specs and reports the first failure as text.
 * check_arguments walks the specs in order, fits tests a present value against its spec's type,
 * and type_name supplies the error wording.
 */
#include "arguments.h"

namespace korvel::gtk {
namespace {

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Array:
      return "an array";
    case ArgType::Any:
      return "a value";
  }
  // Reached only for a value outside the enum, since the switch returns for each named type.
  return "a value";
}

bool fits(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Array:
      return value.is_array();
    case ArgType::Any:
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> check_arguments(const nlohmann::json& args,
                                           std::initializer_list<ArgSpec> specs) {
  // A non-object fails before any spec is checked; an empty spec list accepts any object.
  if (!args.is_object()) return std::string("arguments must be an object");
  for (const auto& spec : specs) {
    const auto it = args.find(spec.name);
    // A null member of a nullable spec counts as missing, so a required nullable member set to
    // null reports a missing argument.
    const bool absent = it == args.end() || (spec.nullable && it->is_null());
    if (absent) {
      if (spec.required) return "missing argument `" + std::string(spec.name) + "`";
      continue;
    }
    if (!fits(*it, spec.type)) {
      return "invalid argument `" + std::string(spec.name) + "`: expected " + type_name(spec.type);
    }
  }
  return std::nullopt;
}

}  // namespace korvel::gtk
