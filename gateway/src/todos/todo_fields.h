// The to-do record and the rules of its skills, without any storage: reading
// and checking the arguments of "todo-add" and "todo-edit", and what "todo-done"
// makes of a to-do (a repeating one moves to its next date and leaves a done
// copy behind).
//
// A to-do: {id, text, status ("open" | "done"), due (ISO 8601 in UTC, or ""),
// recur (repeat rule, or ""), note, attachments: [{id, filename, path,
// mimeType, size}], done_at (when done), project_connection_id and
// project_label (when linked), agent_task_id (when handed to the agent),
// repeat_of (a done copy: the repeating to-do it was made from)}.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "todos/recurrence.h"

namespace korvel::todos {

using Json = nlohmann::json;

// A value, or the reason it could not be made (a text fit to show).
template <class T>
struct Checked {
  std::optional<T> value;
  std::string error;

  static Checked fail(std::string why) { return {std::nullopt, std::move(why)}; }
  explicit operator bool() const { return value.has_value(); }
};

// A new open to-do from the arguments of "todo-add": `text` (not blank), and
// optionally `due` (ISO date-time with a zone), `recur` (a rule with an
// occurrence) and `note`. A rule without a due date gets noon of its first
// occurrence from today. Any other member is refused.
Checked<Json> new_todo(const Json& args, const std::string& id, TimePoint now);

// The to-do after "todo-edit": one or more of `status` ("open" reopens),
// `text`, `note`, `due`, `recur` (the empty text clears `due` and `recur`).
// `id` is the caller's to check; any other member is refused.
Checked<Json> edited_todo(const Json& todo, const Json& args, TimePoint now);

// What "todo-done" makes of an open to-do. A plain one is marked done. A
// repeating one stays open and moves to the rule's next occurrence after its
// due day (the first on or after today when that is still in the past),
// keeping its local time of day; `done_copy` records the occurrence done.
struct Completion {
  Json todo;
  std::optional<Json> done_copy;
};
Checked<Completion> completed_todo(const Json& todo, const std::string& copy_id, TimePoint now);

// Fills the members every to-do answer carries (texts and the attachment list).
Json normalised_todo(Json todo);

}  // namespace korvel::todos
