// Skill and template texts in the interface's language. The built-in
// skills and the shipped templates are written in English; their Japanese
// names, descriptions and details are kept here by id.
#pragma once

#include <nlohmann/json.hpp>

#include "util/lang.h"

namespace korvel::skills {

// Puts a skill or template record's name, description and details (and a
// dashboard's title) in `lang`. Only the shipped English texts are replaced:
// a skill whose texts were edited keeps its own. Nested "skill" and
// "template" members of a detail answer are translated too.
void translate_record(nlohmann::json& record, util::Lang lang);

}  // namespace korvel::skills
