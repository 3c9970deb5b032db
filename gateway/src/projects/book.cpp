/*
 * Builds the project book from the store. Local-project connections become ProjectRefs, ordered by
 * the records of the projects collection. Each project's detail and summary are assembled from
 * linked_records, a GitLog and the folder's README. ordered_projects is the one source of order,
 * and it is used by the list, by reordering and before a summary is written. Summaries are built
 * from counts and titles, and their overview can be replaced by a model's answer, which
 * summary_question and read_overview prepare and check.
 */
#include "projects/book.h"

#include <fstream>
#include <set>

#include "store/store.h"
#include "util/text.h"

namespace korvel::projects {

namespace {

constexpr std::size_t kFlowSize = 5;

std::string text(const Json& j, const char* name) {
  if (!j.is_object()) return "";
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Each connection's record id is copied into its data as "id" so project_ref can read it;
// connected_only drops every status other than "connected".
std::vector<ProjectRef> local_projects(const store::Store& store, bool connected_only) {
  std::vector<ProjectRef> out;
  for (const auto& r : store.list("connections")) {
    Json c = r.data;
    if (!c.is_object()) continue;
    c["id"] = r.id;
    if (connected_only && text(c, "status") != "connected") continue;
    if (auto p = project_ref(c)) out.push_back(std::move(*p));
  }
  return out;
}

bool is_stale(const store::Store& store, const ProjectRef& p, const Linked& linked) {
  auto r = store.get(kProjects, p.id);
  if (!r) return false;
  const std::string made = text(r->data, "summarised_at");
  // Timestamps compare as strings, which orders them only while both use the same ISO form; a
  // project without a record or without summarised_at is never stale.
  return !made.empty() && linked.last_change > made;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

namespace {

// Gives every shown project a record, in the shown order, so that writing one
// project's record never moves it ahead of those without one.
void ensure_records(store::Store& store, const std::vector<ProjectRef>& shown) {
  for (const auto& p : shown) {
    if (!store.get(kProjects, p.id)) store.put(kProjects, p.id, {{"connection_id", p.id}});
  }
}

}  // namespace

std::vector<ProjectRef> ordered_projects(const store::Store& store) {
  std::vector<ProjectRef> connected = local_projects(store, true);
  std::vector<ProjectRef> out;
  std::set<std::string> placed;
  // Walking the stored records in store order places each connected project once; records of
  // disconnected connections match nothing and are left out.
  for (const auto& r : store.list(kProjects)) {
    for (const auto& p : connected) {
      if (p.id == r.id && placed.insert(p.id).second) out.push_back(p);
    }
  }
  for (const auto& p : connected) {
    if (placed.insert(p.id).second) out.push_back(p);
  }
  return out;
}

std::optional<ProjectRef> find_project(const store::Store& store, const std::string& id) {
  for (auto& p : local_projects(store, false)) {
    if (p.id == id) return p;
  }
  return std::nullopt;
}

Json project_list(const store::Store& store) {
  Json out = Json::array();
  for (const auto& p : ordered_projects(store)) {
    const Linked linked = linked_records(store, p);
    out.push_back({{"connection_id", p.id},
                   {"label", p.label},
                   {"path", p.path},
                   {"summary_stale", is_stale(store, p, linked)}});
  }
  return out;
}

void reorder_projects(store::Store& store, const std::vector<std::string>& ids) {
  const std::vector<ProjectRef> current = ordered_projects(store);
  std::set<std::string> known;
  for (const auto& p : current) known.insert(p.id);
  std::vector<std::string> order;
  std::set<std::string> placed;
  // Example: with current order A,B,C and ids C,X,C the new order is C,A,B, because X is unknown
  // and the second C is already placed.
  for (const auto& id : ids) {
    if (known.count(id) && placed.insert(id).second) order.push_back(id);
  }
  for (const auto& p : current) {
    if (placed.insert(p.id).second) order.push_back(p.id);
  }
  // The records are made before reorder, so every id in order has a record to move.
  store.transaction([&] { ensure_records(store, current); });
  store.reorder(kProjects, order);
}

std::string capsule_of(const ProjectRef& p, bool repository) {
  namespace fs = std::filesystem;
  if (!p.path.empty()) {
    for (const char* name : {"README.md", "README", "readme.md", "README.txt"}) {
      std::ifstream in(fs::path(p.path) / name, std::ios::binary);
      if (!in) continue;
      std::string line;
      bool in_code = false;
      // Files are tried in the listed order; a file with no prose line in its first 200 lines
      // passes on to the next name.
      for (int n = 0; n < 200 && std::getline(in, line); ++n) {
        std::string t = util::trim(line);
        // A line starting with three backticks flips in_code; while it is set, lines are skipped.
        if (t.rfind("```", 0) == 0) in_code = !in_code;
        // Lines starting with #, <, ! or [, and --- or === rules, are skipped as well; the first
        // remaining line is cut to 200 characters.
        if (in_code || t.empty() || t[0] == '#' || t[0] == '<' || t[0] == '!' || t[0] == '[' ||
            t.rfind("---", 0) == 0 || t.rfind("===", 0) == 0)
          continue;
        return util::shorten(t, 200);
      }
    }
  }
  if (p.path.empty()) return "";
  return repository ? "Git repository at " + p.path : "Folder at " + p.path;
}

Json make_summary(const ProjectRef& p, const Linked& linked, const GitLog& log,
                  const std::string& capsule) {
  std::size_t open = 0;
  // Any status other than "done" counts as open.
  for (const auto& t : linked.todos) open += text(t, "status") != "done";
  // Example: three to-dos with one done, one task, no runs and a repository with two commits give
  // "Site: 2 open to-dos of 3, 1 agent task, 0 runs, 2 recent commits."
  std::string overview = p.label + ": " + plural(open, "open to-do", "open to-dos") + " of " +
                         std::to_string(linked.todos.size()) + ", " +
                         plural(linked.tasks.size(), "agent task", "agent tasks") + ", " +
                         plural(linked.jobs.size(), "run", "runs");
  if (log.repository)
    overview += ", " + plural(log.commits.size(), "recent commit", "recent commits");
  overview += ".";
  if (!log.commits.empty()) overview += " Latest commit: " + log.commits.front().subject + ".";
  if (!capsule.empty()) overview += " " + capsule;

  Json flow = Json::array();
  // Timeline events fill the flow first, up to kFlowSize (5), and commits get only the room that
  // is left, so a busy timeline hides every commit.
  for (const auto& e : linked.timeline) {
    if (flow.size() >= kFlowSize) break;
    std::string line = text(e, "kind") + ": " + text(e, "title");
    if (!text(e, "detail").empty()) line += " (" + text(e, "detail") + ")";
    flow.push_back(line);
  }
  for (const auto& c : log.commits) {
    if (flow.size() >= kFlowSize) break;
    // parse_git_log keeps only hashes of at least seven characters, so the short hash always has
    // full length.
    flow.push_back("commit " + c.hash.substr(0, 7) + ": " + c.subject);
  }
  Json conversations = Json::array();
  for (const auto& s : linked.sources) {
    // The cap is checked before the kind, so memo sources do not use up the five places.
    if (conversations.size() >= kFlowSize) break;
    if (text(s, "kind") == "conversation") conversations.push_back(text(s, "title"));
  }
  return {{"overview", overview},
          {"recent_flow", flow},
          {"recent_conversations", conversations},
          {"generated_by", "stand-in"}};
}

Json project_detail(const store::Store& store, const ProjectRef& p, const GitLog& log) {
  const Linked linked = linked_records(store, p);
  auto stored = store.get(kProjects, p.id);
  const Json summary =
      stored && stored->data.contains("summary") ? stored->data["summary"] : Json();
  Json commits = Json::array();
  for (const auto& c : log.commits)
    commits.push_back({{"hash", c.hash}, {"subject", c.subject}, {"date", c.date}});
  Json todos = Json::array();
  for (const auto& t : linked.todos)
    todos.push_back({{"id", t["id"]}, {"text", t["text"]}, {"status", t["status"]}});
  return {{"connection_id", p.id},
          {"label", p.label},
          {"path", p.path},
          {"updated_at", stored ? text(stored->data, "summarised_at") : ""},
          {"summary_stale", is_stale(store, p, linked)},
          {"capsule", capsule_of(p, log.repository)},
          {"summary", summary.is_object() ? summary : Json()},
          {"timeline", linked.timeline},
          {"todos", todos},
          {"jobs", linked.jobs},
          {"tasks", linked.tasks},
          {"commits", commits},
          {"sources", linked.sources},
          {"memory", linked.memory}};
}

Json save_summary(store::Store& store, const ProjectRef& p, const GitLog& log,
                  const std::optional<std::string>& overview) {
  const Linked linked = linked_records(store, p);
  // The counted summary is always built, so a model's answer replaces only its overview and keeps
  // the flow and conversations.
  Json summary = make_summary(p, linked, log, capsule_of(p, log.repository));
  if (overview) {
    summary["overview"] = *overview;
    summary["generated_by"] = "model";
  }
  store.transaction([&] {
    // The existing record is merged, so fields other than connection_id, summary and summarised_at
    // survive the write.
    ensure_records(store, ordered_projects(store));
    auto existing = store.get(kProjects, p.id);
    Json record = existing ? existing->data : Json::object();
    record["connection_id"] = p.id;
    record["summary"] = summary;
    record["summarised_at"] = store::now_iso();
    store.put(kProjects, p.id, record);
  });
  return project_detail(store, p, log);
}

std::string summary_instruction() {
  return "You keep the user's project book. From the facts given, write the project's overview "
         "in two to four plain sentences: where it stands and what moved lately. Plain text "
         "only, no lists, no headings.";
}

std::string summary_question(const store::Store& store, const ProjectRef& p, const GitLog& log) {
  const Json facts = make_summary(p, linked_records(store, p), log, capsule_of(p, log.repository));
  // The facts are the counted overview, which already holds the latest commit and the README
  // capsule, followed by one bullet per flow line and per conversation title.
  std::string q = "Project: " + p.label + "\n" + text(facts, "overview");
  for (const auto& line : facts["recent_flow"]) q += "\n- " + line.get<std::string>();
  for (const auto& title : facts["recent_conversations"])
    q += "\n- conversation: " + title.get<std::string>();
  return q;
}

std::optional<std::string> read_overview(std::string_view answer) {
  // The answer is trimmed and cut to 1200 characters; a blank answer gives nothing, so
  // save_summary then keeps the counted overview.
  std::string overview = util::shorten(util::trim(answer), 1200);
  if (overview.empty()) return std::nullopt;
  return overview;
}

}  // namespace korvel::projects
