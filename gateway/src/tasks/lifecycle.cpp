/*
 * Turns runner job events into the next state of a task and builds the review result kept with it.
 * task_after_job_event first checks that the job is the task's current one and that the task is
 * queued or running. It then moves the task to running on a start, or to review_required on any
 * ending event. The result comes from the job itself (result_of_done) or is a note plus the
 * output's tail (result_with_note). When the job records a branch or worktree, it is copied into
 * source.auto_run.
 */
#include "tasks/lifecycle.h"

#include <algorithm>

#include "tasks/control_text.h"
#include "tasks/record.h"

namespace korvel::tasks {

namespace {

// Lines of output kept with a note on a failed or stopped run.
constexpr std::size_t kNoteLines = 40;

// Collects non-empty text artifacts, then report_path, dropping duplicates while keeping
// first-seen order; entries that are not text are skipped.
Json artifacts_of(const Json& job) {
  Json list = Json::array();
  auto add = [&list](const Json& v) {
    if (v.is_string() && !v.get<std::string>().empty() &&
        std::find(list.begin(), list.end(), v) == list.end()) {
      list.push_back(v);
    }
  };
  if (job.contains("artifacts") && job["artifacts"].is_array()) {
    for (const auto& a : job["artifacts"]) add(a);
  }
  if (job.contains("report_path")) add(job["report_path"]);
  return list;
}

// What the job says it produced: its own review_result, else its summary and
// artifacts; the output stands in for a missing summary.
Json result_of_done(const Json& job, std::string_view output) {
  // result is checked before review_result; the first that is an object wins, and a missing or
  // mistyped summary or artifacts member in it is filled in.
  for (const char* name : {"result", "review_result"}) {
    if (!job.contains(name) || !job[name].is_object()) continue;
    Json r = job[name];
    if (!r.contains("summary") || !r["summary"].is_string()) r["summary"] = std::string(output);
    if (!r.contains("artifacts") || !r["artifacts"].is_array()) r["artifacts"] = artifacts_of(job);
    return r;
  }
  std::string summary = text_of(job, "summary");
  if (summary.empty()) summary = std::string(output);
  return {{"summary", summary}, {"artifacts", artifacts_of(job)}};
}

// The note leads the summary; the last kNoteLines lines of output follow in a fenced block, but
// only when they hold something other than spaces, tabs and line feeds.
Json result_with_note(const Json& job, const std::string& note, std::string_view output) {
  std::string summary = note;
  const std::string tail = last_lines(output, kNoteLines);
  if (tail.find_first_not_of(" \t\n") != std::string::npos) summary += "\n\n" + fenced(tail);
  return {{"summary", summary}, {"artifacts", artifacts_of(job)}, {"note", note}};
}

// Cancellation is checked before the exit code, so a stopped job reads as stopped whatever code it
// left.
std::string exit_note(const Json& job) {
  const std::string status = text_of(job, "status");
  if (status == "cancelled") return "The run was stopped.";
  if (job.contains("exit_code") && job["exit_code"].is_number_integer()) {
    return "The run failed (exit code " + std::to_string(job["exit_code"].get<long long>()) + ").";
  }
  return "The run failed.";
}

// Success is read from the status, or from an integer exit code of 0 only when there is no status
// text; a "failed" status with exit code 0 still counts as a failure.
bool succeeded(const Json& job) {
  if (text_of(job, "status") == "succeeded") return true;
  return text_of(job, "status").empty() && job.contains("exit_code") &&
         job["exit_code"].is_number_integer() && job["exit_code"].get<long long>() == 0;
}

}  // namespace

// The fence is one backtick longer than the longest backtick run in the text, and at least three,
// so a text holding ``` gets a four-backtick fence that none of its own lines can close.
std::string fenced(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  std::string body(text);
  // A closing line feed puts the fence on its own line.
  if (!body.empty() && body.back() != '\n') body += '\n';
  return fence + "text\n" + body + fence;
}

Json result_from_output(const Json& job, std::string_view output) {
  return {{"summary", std::string(output)}, {"artifacts", artifacts_of(job)}};
}

std::optional<Json> auto_run_of(const Json& job) {
  // Branch and folder are read from auto_run when it is an object, else from the job's top level.
  Json a = job.contains("auto_run") && job["auto_run"].is_object() ? job["auto_run"] : job;
  const std::string branch = text_of(a, "branch");
  const std::string worktree = text_of(a, "worktree_path");
  // Nothing when both are empty; when only one is set, the other is returned as an empty text.
  if (branch.empty() && worktree.empty()) return std::nullopt;
  return Json{{"branch", branch}, {"worktree_path", worktree}};
}

std::optional<Json> task_after_job_event(const Json& task, const Json& job, runner::Event event,
                                         std::string_view output) {
  const std::string job_id = text_of(job, "id");
  // Events of another job, or of a job without an id, leave the task alone.
  if (job_id.empty() || text_of(task, "runner_job") != job_id) return std::nullopt;
  const std::string status = text_of(task, "status");
  if (status != "queued" && status != "running") return std::nullopt;
  Json next = task;
  switch (event) {
    case runner::Event::started:
      // A repeated start changes nothing, so nothing is saved for it.
      if (status == "running") return std::nullopt;
      next["status"] = "running";
      break;
    case runner::Event::done:
      next["status"] = "review_required";
      next["review_result"] = result_of_done(job, output);
      break;
    case runner::Event::exited:
      next["status"] = "review_required";
      // A successful exit reads like done; otherwise the summary starts with the stop or failure
      // note.
      next["review_result"] = succeeded(job) ? result_of_done(job, output)
                                             : result_with_note(job, exit_note(job), output);
      break;
    case runner::Event::lost:
      next["status"] = "review_required";
      next["review_result"] = result_with_note(job, kSessionLost, output);
      break;
  }
  // Other auto_run members, such as a checkout time, are kept, and only branch and worktree_path
  // are overwritten; unlike note_auto_run in service.cpp, checked_out_at is not cleared here when
  // the branch changes.
  if (auto a = auto_run_of(job)) {
    Json& source = next["source"];
    if (!source.is_object()) source = Json::object();
    Json merged = source.contains("auto_run") && source["auto_run"].is_object() ? source["auto_run"]
                                                                                : Json::object();
    merged["branch"] = (*a)["branch"];
    merged["worktree_path"] = (*a)["worktree_path"];
    source["auto_run"] = merged;
  }
  return next;
}

}  // namespace korvel::tasks
