// The projects: one per local-project connection, listed in the user's order
// (collection "projects", one record per connection id, which also keeps the
// last summary), with the detail made from the linked records and commits,
// and the stand-in's own summary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "projects/git_log.h"
#include "projects/linked.h"

namespace korvel::store {
class Store;
}

namespace korvel::projects {

inline constexpr const char* kProjects = "projects";
// Commits shown in a project's detail.
inline constexpr std::size_t kCommitCount = 20;

// Connected local projects: those in the stored order first, then the others
// in the order their connections were made.
std::vector<ProjectRef> ordered_projects(const store::Store& store);
// The local project of that connection id, whatever its status.
std::optional<ProjectRef> find_project(const store::Store& store, const std::string& id);

// ProjectSummary entries: {connection_id, label, path, summary_stale}.
Json project_list(const store::Store& store);

// Puts the listed ids first, in that order (unknown and repeated ids are
// skipped); the others keep their order after them.
void reorder_projects(store::Store& store, const std::vector<std::string>& ids);

// A short description from the folder itself: the first line of prose of
// its README, else what kind of folder it is.
std::string capsule_of(const ProjectRef& project, bool repository);

// ProjectDetail from the linked records, the commits and the stored summary.
Json project_detail(const store::Store& store, const ProjectRef& project, const GitLog& log);

// The stand-in's summary: made only from counts and titles, so the same
// records always give the same text. Marked with generated_by.
Json make_summary(const ProjectRef& project, const Linked& linked, const GitLog& log,
                  const std::string& capsule);

// Stores a new summary (made now) and answers the project's detail.
// `overview`, a model's, takes the place of the stand-in's overview (and the
// summary is then marked as the model's).
Json save_summary(store::Store& store, const ProjectRef& project, const GitLog& log,
                  const std::optional<std::string>& overview = std::nullopt);

// What a model is asked for a project's overview: the stand-in's summary as
// the facts. Its answer read as the overview: nothing when empty.
std::string summary_instruction();
std::string summary_question(const store::Store& store, const ProjectRef& project,
                             const GitLog& log);
std::optional<std::string> read_overview(std::string_view answer);

}  // namespace korvel::projects
