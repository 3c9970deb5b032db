// What may be done to a task in which status, and the status it moves to.
// Pure: the routes look the answer up before touching anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::tasks {

enum class Action {
  approve,
  hold,
  cancel,
  reject,
  accept,
  finish_turn,
  update,
  run,
  checkout_auto_branch,
  return_from_auto_branch,
  discuss,
  continue_session,
};

// The action named in POST /api/agent-tasks/{id}/{action}; nothing for an unknown name.
std::optional<Action> parse_action(std::string_view name);
std::string_view action_name(Action action);

struct Step {
  bool allowed = false;
  // The status after the action; empty when the action keeps the status or
  // the outcome decides it (a run is queued or running, a continued session running).
  std::string next_status;
  // Why it is refused, naming the status (for the 409 answer).
  std::string error;
};

Step plan(Action action, std::string_view status);

}  // namespace korvel::tasks
