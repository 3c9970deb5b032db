// How a task follows its runner job: the job's events move it from queued to
// running and on to review, with the run's result or a note on what went wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runner/jobs.h"

namespace korvel::tasks {

using Json = nlohmann::json;

// The note kept with a task whose run ended with an earlier gateway process.
inline constexpr const char* kSessionLost = "session lost";

// The task after `event` of `job`, or nothing when it does not change: only
// the task's current job (`runner_job`) moves it, and only while it is queued
// or running. `output` is the job's terminal text without control sequences.
std::optional<Json> task_after_job_event(const Json& task, const Json& job, runner::Event event,
                                         std::string_view output);

// The review result taken from the terminal (a turn finished by hand): the
// output as the summary, the job's artifacts when it names any.
Json result_from_output(const Json& job, std::string_view output);

// The run's own folder and branch as the job records them ({branch,
// worktree_path}); nothing when the run works in the target folder itself.
std::optional<Json> auto_run_of(const Json& job);

// Text inside a fenced block that no line of the text can close.
std::string fenced(std::string_view text);

}  // namespace korvel::tasks
