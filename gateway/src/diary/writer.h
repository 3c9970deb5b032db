// A day's entry written by the user's model: what it is asked (the day's
// activity) and its answer laid over the entry composed by rule. The composed
// entry stands when no model answers; the `by` member tells which wrote it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "diary/composer.h"

namespace korvel::diary {

std::string entry_instruction();
std::string entry_question(const DayActivity& day);

// The composed entry with the model's emoji, title, summary, story and
// insights in their place (counts, highlights and tomorrow's list stay as
// composed); nothing when the answer holds no title or no story.
std::optional<Json> read_entry(std::string_view answer, const Json& composed);

}  // namespace korvel::diary
