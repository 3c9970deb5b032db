// Writes the diary's texts from what happened: a day's entry from its
// conversations, to-dos and notes, and a weekly or monthly review from the
// entries of its days. Pure and deterministic: the same activity always gives
// the same entry.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diary/calendar.h"

namespace korvel::diary {

using Json = nlohmann::json;

struct Conversation {
  std::string title;
  int messages = 0;  // messages written that day
};

struct DayActivity {
  Date date;
  std::vector<Conversation> conversations;  // in the order they were first touched that day
  std::vector<std::string> todos_done;      // texts of to-dos finished that day
  std::vector<std::string> todos_added;     // texts of to-dos added that day
  std::vector<std::string> todos_ahead;     // open to-dos due the next day or already late
  std::vector<std::string> notes;           // titles of notes written or edited that day
};

// A day's entry: date, emoji, title, summary, story, insights, highlights,
// tomorrow, and the day's counts in `stats` (read back by the reviews), with
// `by` "scripted" and a story that says no model wrote it.
Json compose_entry(const DayActivity& day);

// A review ("week" or "month") of the entries dated from `start` to `end`
// (entries outside the range are ignored; any order).
Json compose_review(const std::string& period, const std::string& key, const Date& start,
                    const Date& end, const std::vector<Json>& entries);

}  // namespace korvel::diary
