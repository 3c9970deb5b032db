// Names and descriptions of the built-in skills. The runners themselves are
// added by the modules that own their records; this table only describes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::skills {

struct BuiltinInfo {
  std::string name;
  std::string description;
  std::vector<std::string> details;
};

// The description of a built-in id; an id missing from the table is named by itself.
BuiltinInfo builtin_info(const std::string& id);

// The interface calls these by id: they can be neither disabled nor deleted
// (disabling "skills-enable" would leave no way back).
bool builtin_required(std::string_view id);

// Rank in the listing: the described ones in table order, the rest after.
std::size_t builtin_rank(std::string_view id);

}  // namespace korvel::skills
