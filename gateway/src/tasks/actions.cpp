/*
 * Maps the action names of the request path to Action values and back through one name table, and
 * decides whether an action may be taken from a task status through a rule table. plan scans the
 * rules for the action, and a rule listing the status gives an allowed Step carrying that rule's
 * target status; otherwise it gives a refusal that names the action and the status. Nothing here
 * keeps state.
 */
#include "tasks/actions.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace korvel::tasks {

namespace {

// Each of the twelve Action values appears here exactly once, so parse_action and action_name are
// inverses of each other.
constexpr std::array<std::pair<std::string_view, Action>, 12> kNames{{
    {"approve", Action::approve},
    {"hold", Action::hold},
    {"cancel", Action::cancel},
    {"reject", Action::reject},
    {"accept", Action::accept},
    {"finish-turn", Action::finish_turn},
    {"update", Action::update},
    {"run", Action::run},
    {"checkout-auto-branch", Action::checkout_auto_branch},
    {"return-from-auto-branch", Action::return_from_auto_branch},
    {"discuss", Action::discuss},
    {"continue-session", Action::continue_session},
}};

struct Rule {
  Action action;
  std::initializer_list<std::string_view> from;
  // plan copies this into Step::next_status, so an empty target reaches the caller as an empty
  // status for it to settle.
  std::string_view to;  // empty: kept, or decided by the outcome
};

// A status not listed for an action is refused. For example, "running" is listed only for
// finish_turn, discuss and continue_session, so update on a running task is refused.
const Rule kRules[] = {
    {Action::approve, {"draft", "approval_required", "blocked"}, "queued"},
    {Action::hold, {"draft", "approval_required"}, "blocked"},
    {Action::cancel, {"draft", "approval_required", "queued", "blocked"}, "cancelled"},
    {Action::reject, {"review_required"}, "rejected"},
    {Action::accept, {"review_required"}, "completed"},
    {Action::finish_turn, {"running"}, "review_required"},
    // A run in progress keeps its task as it is.
    {Action::update,
     {"draft", "approval_required", "queued", "blocked", "review_required", "completed", "rejected",
      "cancelled"},
     ""},
    // From review: a revision, in the same folder as the run before.
    {Action::run, {"queued", "review_required"}, ""},
    {Action::checkout_auto_branch, {"review_required", "completed"}, ""},
    {Action::return_from_auto_branch, {"review_required", "completed"}, ""},
    {Action::discuss,
     {"draft", "approval_required", "queued", "blocked", "running", "review_required", "completed"},
     ""},
    {Action::continue_session, {"running", "review_required"}, ""},
};

}  // namespace

std::optional<Action> parse_action(std::string_view name) {
  for (const auto& [n, a] : kNames) {
    if (n == name) return a;
  }
  return std::nullopt;
}

std::string_view action_name(Action action) {
  for (const auto& [n, a] : kNames) {
    if (a == action) return n;
  }
  return "";
}

// plan(Action::approve, "blocked") gives {true, "queued", ""}, while plan(Action::hold, "queued")
// gives {false, "", "hold is not possible while the task is queued"}.
Step plan(Action action, std::string_view status) {
  for (const auto& rule : kRules) {
    if (rule.action != action) continue;
    for (auto from : rule.from) {
      if (from == status) return {true, std::string(rule.to), ""};
    }
  }
  return {false, "",
          std::string(action_name(action)) + " is not possible while the task is " +
              std::string(status)};
}

}  // namespace korvel::tasks
