// What a project is made of: the records of other parts that concern its
// folder (to-dos linked to it, agent tasks started from it, runs in its
// folder, conversations and memos that link or mention it), read from the
// store only, so it works from any thread with its own store connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel::store {
class Store;
}

namespace korvel::projects {

using Json = nlohmann::json;

struct ProjectRef {
  std::string id;     // the local-project connection's id
  std::string label;  // display name
  std::string path;   // canonical folder, may be empty
};

struct Linked {
  Json todos = Json::array();     // {id, text, status, updated_at}
  Json tasks = Json::array();     // agent task records with `id`
  Json jobs = Json::array();      // runner job records, newest first
  Json sources = Json::array();   // {kind: "conversation" | "memo", id, title}
  Json timeline = Json::array();  // newest first, at most kTimelineSize
  // Project memory gathered from the linked memos and tasks:
  // {items: [{content, source_type, updated_at}], topics: [{name, summary}]}.
  Json memory = {{"items", Json::array()}, {"topics", Json::array()}};
  // The latest change among the linked records (ISO 8601 UTC), or "".
  std::string last_change;
};

inline constexpr std::size_t kTimelineSize = 30;

Linked linked_records(const store::Store& store, const ProjectRef& project);

// Whether `text` names the project called `label`: the label as a word of its
// own (letters and digits do not go on either side; a plural "s" may follow),
// ignoring ASCII case. "shop" is named in "the shop's build" and "shops", not
// in "workshop" or "shopping".
bool names_project(std::string_view text, std::string_view label);

// The connection's project, when it is a local project.
std::optional<ProjectRef> project_ref(const Json& connection);

}  // namespace korvel::projects
