/*
 * Checks the body of a run request into RunOptions and builds the prompt for a task's first run.
 * read_run_options copies the text members and trims all of them except project_path and prompt.
 * It reports the first problem it finds as a single error, alongside the options read so far.
 */
#include "tasks/run_options.h"

#include <array>
#include <string_view>

#include "tasks/record.h"
#include "util/text.h"

namespace korvel::tasks {

namespace {
constexpr std::array<std::string_view, 2> kProviders{"claude-code", "codex"};
constexpr std::array<std::string_view, 5> kEfforts{"low", "medium", "high", "xhigh", "max"};
}  // namespace

bool known_provider(const std::string& provider) {
  for (auto p : kProviders) {
    if (p == provider) return true;
  }
  return false;
}

bool known_effort(const std::string& effort) {
  for (auto e : kEfforts) {
    if (e == effort) return true;
  }
  return false;
}

RunOptionsCheck read_run_options(const Json& body) {
  RunOptionsCheck out;
  // Each member name is paired with the field it fills, so one loop reads all six.
  const struct {
    const char* name;
    std::string* into;
  } members[] = {{"provider", &out.options.provider},
                 {"connection_id", &out.options.connection_id},
                 {"project_path", &out.options.project_path},
                 {"model", &out.options.model},
                 {"effort", &out.options.effort},
                 {"prompt", &out.options.prompt}};
  for (const auto& m : members) {
    auto it = body.find(m.name);
    // A missing or null member leaves its field empty.
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) {
      out.error = std::string(m.name) + " must be a text";
      // Returns at the first member that is not a text; later members are not read.
      return out;
    }
    *m.into = it->get<std::string>();
  }
  auto& o = out.options;
  o.provider = util::trim(o.provider);
  o.connection_id = util::trim(o.connection_id);
  o.model = util::trim(o.model);
  o.effort = util::trim(o.effort);
  // Only one error is kept: an unknown provider is reported before an unknown effort, and both
  // before connection_id given together with project_path.
  if (!o.provider.empty() && !known_provider(o.provider)) {
    out.error = "unknown provider \"" + o.provider + "\" (claude-code or codex)";
  } else if (!o.effort.empty() && !known_effort(o.effort)) {
    out.error = "unknown effort \"" + o.effort + "\"";
  } else if (!o.connection_id.empty() && !o.project_path.empty()) {
    out.error = "give connection_id or project_path, not both";
  }
  return out;
}

std::string task_prompt(const Json& task, const std::string& extra) {
  std::string prompt = text_of(task, "title");
  const std::string description = util::trim(text_of(task, "description"));
  // Parts are joined by a blank line, and an empty description or instruction adds nothing; the
  // title is used untrimmed.
  if (!description.empty()) prompt += "\n\n" + description;
  const std::string more = util::trim(extra);
  if (!more.empty()) prompt += "\n\n" + more;
  return prompt;
}

}  // namespace korvel::tasks
