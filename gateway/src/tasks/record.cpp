/*
 * Builds task records and reads stored ones back into a complete shape, along with the time
 * formats and the text lookup used across the task code. new_task writes the given fields, and
 * full_task fills defaults over whatever the store holds. Readers of a task can therefore rely on
 * each member being present and of the right type.
 */
#include "tasks/record.h"

#include <ctime>
#include <iomanip>
#include <sstream>

namespace korvel::tasks {

bool is_status(std::string_view status) {
  for (auto s : kStatuses) {
    if (s == status) return true;
  }
  return false;
}

// An empty type becomes "other", a source that is not an object becomes {}, and runner_job starts
// as null; title and status are taken as given.
Json new_task(const std::string& id, const NewTask& fields) {
  return {{"id", id},
          {"title", fields.title},
          {"status", fields.status},
          {"type", fields.type.empty() ? "other" : fields.type},
          {"description", fields.description},
          {"project", fields.project},
          {"source", fields.source.is_object() ? fields.source : Json::object()},
          {"runner_job", nullptr}};
}

namespace {
void default_text(Json& task, const char* name, const char* fallback) {
  if (!task.contains(name) || !task[name].is_string()) task[name] = fallback;
}
}  // namespace

Json full_task(const store::Record& record) {
  // Data that is not an object is replaced wholesale; the store's id and times always override
  // whatever the data holds under those names.
  Json task = record.data.is_object() ? record.data : Json::object();
  task["id"] = record.id;
  default_text(task, "title", "");
  default_text(task, "description", "");
  default_text(task, "project", "");
  default_text(task, "type", "other");
  // A status that is not a text, or is not in kStatuses, becomes "draft".
  if (!task.contains("status") || !task["status"].is_string() ||
      !is_status(task["status"].get<std::string>())) {
    task["status"] = "draft";
  }
  if (!task.contains("source") || !task["source"].is_object()) task["source"] = Json::object();
  if (!task.contains("runner_job") || !task["runner_job"].is_string()) task["runner_job"] = nullptr;
  task["created_at"] = record.created_at;
  task["updated_at"] = record.updated_at;
  return task;
}

std::string iso_utc(std::chrono::system_clock::time_point t) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // Floor division for instants before the epoch: -1500 ms gives secs -2 and rest 500, so the
  // fraction stays within 0..999.
  const std::time_t secs = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const long rest = static_cast<long>(((ms % 1000) + 1000) % 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  std::ostringstream out;
  out << std::put_time(&tm, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0') << rest
      << 'Z';
  return out.str();
}

// Uses the process's local time zone, so the same instant can give different days on differently
// configured hosts.
std::string local_day(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  std::ostringstream out;
  out << std::put_time(&tm, "%Y-%m-%d");
  return out.str();
}

// Returns "" for a non-object, a missing member or a member that is not a text, so callers cannot
// tell these cases apart.
std::string text_of(const Json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace korvel::tasks
