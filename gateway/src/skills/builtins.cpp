/*
 * Describes the built-in skills from one fixed table. Each row carries an id, a display name, a
 * one-line description, one detail line and whether the skill is required. builtin_info and
 * builtin_required find rows through find_row, and builtin_rank scans the same table, so all three
 * agree on which ids are known. An unknown id is named by itself, counts as not required and ranks
 * after every row.
 */
#include "skills/builtins.h"

#include <array>

namespace korvel::skills {

namespace {

// One table entry. The strings are literals with static storage, so the pointers stay valid for
// the whole run.
struct Row {
  const char* id;
  const char* name;
  const char* description;
  const char* detail;
  bool required;
};

// Row order is the listing order that builtin_rank reports, so moving a row moves its skill in the
// listing. Ids should stay unique, since lookups stop at the first match.
constexpr std::array kTable = {
    Row{"todo-list", "List to-dos", "Lists the to-dos, open ones unless asked for all.",
        "A text narrows the list to the to-dos that hold it.", false},
    Row{"todo-add", "Add to-do", "Adds a to-do with its text, note, due time and repetition.",
        "Keeps the new item in the to-do list and answers it.", true},
    Row{"todo-edit", "Edit to-do",
        "Changes the text, note, due time, repetition or state of a to-do.",
        "Only the given fields change.", true},
    Row{"todo-done", "Complete to-do",
        "Marks a to-do done; a repeating one moves to its next date.",
        "Repeating to-dos get their next due time from their rule.", true},
    Row{"todo-delete", "Delete to-do", "Removes a to-do.",
        "The item and its attachments are removed.", true},
    Row{"diary-list", "List diary", "Lists diary entries and reviews.",
        "Reads the daily log the agent and the user write to.", true},
    Row{"diary-read", "Read diary", "Reads the diary entry of one date.",
        "Answers nothing when that day has no entry.", true},
    Row{"diary-write", "Write diary", "Adds to the diary entry of a date.",
        "The entry of the day is created when it does not exist.", false},
    Row{"memo-save", "Save memo", "Saves a new memo in Markdown.",
        "The memo is kept with the others in the memo folder.", false},
    Row{"memo-vector-search", "Search memos", "Finds the memos closest to a query.",
        "Ranks memos by their likeness to the query.", true},
    Row{"project-list", "List projects", "Lists the projects.",
        "One project per connected local folder.", false},
    Row{"project-todos", "Project to-dos", "Lists the to-dos linked to a project.",
        "Linked to-dos are those attached to the project's folder.", false},
    Row{"schedule-list", "List schedules", "Lists the schedules and when they run.",
        "Each schedule runs one skill at the times of its cron text.", false},
    Row{"schedule-edit", "Edit schedule", "Changes when a schedule runs (a five-field cron text).",
        "The change is in force after the service restarts.", true},
    Row{"schedule-remove", "Remove schedule", "Deletes a schedule.",
        "The change is in force after the service restarts.", true},
    Row{"skills-enable", "Enable skill", "Turns a skill back on.",
        "Enabled skills run when asked, by phrase, by command or on a schedule.", true},
    Row{"skills-disable", "Disable skill", "Turns a skill off until it is enabled again.",
        "A disabled skill refuses every run, scheduled ones included.", true},
};

// Compares by content (a string_view against the C string), not by pointer, and returns the first
// matching row or nullptr.
const Row* find_row(std::string_view id) {
  for (const auto& row : kTable) {
    if (id == row.id) return &row;
  }
  return nullptr;
}

}  // namespace

BuiltinInfo builtin_info(const std::string& id) {
  // An unknown id yields a BuiltinInfo named by the id, with an empty description and no details.
  if (const Row* row = find_row(id)) return {row->name, row->description, {row->detail}};
  return {id, "", {}};
}

bool builtin_required(std::string_view id) {
  const Row* row = find_row(id);
  // An id missing from the table is not required, so it can be disabled or deleted.
  return row && row->required;
}

std::size_t builtin_rank(std::string_view id) {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (id == kTable[i].id) return i;
  }
  return kTable.size();
}

}  // namespace korvel::skills
