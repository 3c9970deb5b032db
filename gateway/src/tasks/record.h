// The agent task record: building new tasks, filling in what older records
// lack, and the times written into them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/store.h"

namespace korvel::tasks {

using Json = nlohmann::json;

// Every status a task can have.
inline constexpr std::string_view kStatuses[] = {
    "draft",   "approval_required", "review_required", "queued",   "running",
    "blocked", "completed",         "rejected",        "cancelled"};
bool is_status(std::string_view status);

// The fields of a new task; everything else gets its default.
struct NewTask {
  std::string title;
  std::string description;
  std::string type =
      "other";          // "improvement", "implementation", "investigation", "question", "other"
  std::string project;  // project name as the agent wrote it
  std::string status = "draft";
  Json source = Json::object();  // where it came from: type, todo_id, project_connection_id, ...
};

// A complete record: id, title, status, type, description, project, source
// (always an object) and runner_job (null).
Json new_task(const std::string& id, const NewTask& fields);

// The record as clients see it: the stored data with every member present
// (defaults for missing or mistyped ones) and the store's times.
Json full_task(const store::Record& record);

// "2026-01-31T09:15:02.123Z".
std::string iso_utc(std::chrono::system_clock::time_point t);
// The local calendar day "YYYY-MM-DD".
std::string local_day(std::chrono::system_clock::time_point t);

// The text member `name` of an object, or "" when absent or not a text.
std::string text_of(const Json& object, const char* name);

}  // namespace korvel::tasks
