/*
 * Collects what in the store belongs to one project: to-dos and agent tasks linked by connection
 * id, runner jobs linked by folder path or through a linked task, conversations linked by id or by
 * naming the project, and memos that mention its label. Each record found adds an event to one
 * timeline and can move last_change forward, and some also add memory items or topics. The task
 * scan must come before the job scan, because jobs are matched through the collected task ids. The
 * timeline is sorted newest first and cut at the end.
 */
#include "projects/linked.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "store/store.h"
#include "util/text.h"

namespace korvel::projects {

namespace {

constexpr std::size_t kMaxSources = 20;
constexpr std::size_t kMemoryItems = 10;

std::string text(const Json& j, const char* name) {
  if (!j.is_object()) return "";
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string first_line(const std::string& s) {
  std::size_t pos = 0;
  // Returns the first line that is not blank once trimmed; a text ending in a newline ends the
  // loop on an empty last piece.
  while (pos <= s.size()) {
    auto end = s.find('\n', pos);
    std::string line = util::trim(s.substr(pos, end == std::string::npos ? end : end - pos));
    if (!line.empty()) return line;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return "";
}

// needle_lower must already be lower case; an empty needle never matches.
bool mentions(const std::string& haystack, const std::string& needle_lower) {
  return !needle_lower.empty() &&
         util::ascii_lower(haystack).find(needle_lower) != std::string::npos;
}

bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

void note_change(Linked& l, const std::string& at) {
  // Timestamps compare as strings, so the latest one wins only while they share one ISO form.
  if (at > l.last_change) l.last_change = at;
}

Json event(const char* kind, const std::string& title, const std::string& detail,
           const std::string& at, const char* ref_type, const std::string& ref_id) {
  Json e{{"kind", kind}, {"title", title}, {"at", at}, {"ref_type", ref_type}, {"ref_id", ref_id}};
  if (!detail.empty()) e["detail"] = detail;
  return e;
}

// ": " and the first sentence of a description, or "".
std::string first_sentence(const std::string& description) {
  std::string line = first_line(description);
  // Example: "Adds login. Then tests." gives ": Adds login."; a line with no ". " is kept whole,
  // up to 160 characters.
  if (auto dot = line.find(". "); dot != std::string::npos) line = line.substr(0, dot + 1);
  return line.empty() ? "" : ": " + util::shorten(line, 160);
}

void remember(Linked& l, const std::string& content, const char* source, const std::string& at) {
  auto& items = l.memory["items"];
  // Blank content is skipped and only the first kMemoryItems (10) are kept, so tasks, which are
  // scanned first, can crowd out memos.
  if (util::trim(content).empty() || items.size() >= kMemoryItems) return;
  items.push_back({{"content", util::shorten(util::trim(content), 240)},
                   {"source_type", source},
                   {"updated_at", at}});
}

}  // namespace

bool names_project(std::string_view text, std::string_view label) {
  if (label.empty()) return false;
  const std::string hay = util::ascii_lower(std::string(text));
  const std::string needle = util::ascii_lower(std::string(label));
  // Each occurrence is tried, so a match inside a word does not hide a later whole-word one.
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
    const bool open_before = !word_char(needle.front()) || at == 0 || !word_char(hay[at - 1]);
    std::size_t end = at + needle.size();
    // One trailing s is allowed after a label that ends in a letter or digit: label "api" matches
    // "apis" but not "rapid" or "apiary".
    if (word_char(needle.back()) && end < hay.size() && hay[end] == 's') ++end;
    const bool open_after = !word_char(needle.back()) || end == hay.size() || !word_char(hay[end]);
    if (open_before && open_after) return true;
  }
  return false;
}

std::optional<ProjectRef> project_ref(const Json& c) {
  // Only local_project connections count; label falls back to name, then path, then id, and path
  // falls back to meta.path.
  if (text(c, "provider") != "local_project") return std::nullopt;
  ProjectRef p{text(c, "id"), text(c, "label"), text(c, "path")};
  if (p.label.empty()) p.label = text(c, "name");
  if (p.path.empty() && c.contains("meta")) p.path = text(c["meta"], "path");
  if (p.label.empty()) p.label = p.path.empty() ? p.id : p.path;
  return p;
}

Linked linked_records(const store::Store& store, const ProjectRef& project) {
  Linked l;
  std::set<std::string> task_ids;

  for (const auto& r : store.list("todos")) {
    if (text(r.data, "project_connection_id") != project.id) continue;
    // A missing or empty status is reported as "open".
    const std::string status = text(r.data, "status").empty() ? "open" : text(r.data, "status");
    l.todos.push_back({{"id", r.id},
                       {"text", text(r.data, "text")},
                       {"status", status},
                       {"updated_at", r.updated_at}});
    l.timeline.push_back(event("todo", util::shorten(text(r.data, "text"), 120), status,
                               r.updated_at, "todo", r.id));
    note_change(l, r.updated_at);
  }

  for (const auto& r : store.list("agent-tasks")) {
    const Json& src = r.data.is_object() && r.data.contains("source") ? r.data["source"] : Json();
    // A task links through its source or through its own project_connection_id.
    if (text(src, "project_connection_id") != project.id &&
        text(r.data, "project_connection_id") != project.id)
      continue;
    Json task = r.data;
    task["id"] = r.id;
    if (!task.contains("created_at")) task["created_at"] = r.created_at;
    if (!task.contains("updated_at")) task["updated_at"] = r.updated_at;
    // These ids let the runner jobs of a linked task join even when their project_path differs.
    task_ids.insert(r.id);
    remember(l, text(r.data, "title") + first_sentence(text(r.data, "description")), "task",
             r.updated_at);
    l.timeline.push_back(event("agent_task", text(r.data, "title"), text(r.data, "status"),
                               r.updated_at, "agentTask", r.id));
    l.tasks.push_back(std::move(task));
    note_change(l, r.updated_at);
  }

  for (const auto& r : store.list("runner-jobs", store::Order::newest_first)) {
    // An empty project path matches no job by path, so such a project only gets the jobs of its
    // tasks.
    const bool here = !project.path.empty() && text(r.data, "project_path") == project.path;
    if (!here && !task_ids.count(text(r.data, "task_id"))) continue;
    Json job = r.data;
    job["id"] = r.id;
    // The event time prefers ended_at, then started_at, created_at and the record's updated_at,
    // while last_change always uses updated_at.
    std::string at = text(r.data, "ended_at");
    if (at.empty()) at = text(r.data, "started_at");
    if (at.empty()) at = text(r.data, "created_at");
    if (at.empty()) at = r.updated_at;
    std::string title = util::shorten(first_line(text(r.data, "prompt")), 120);
    if (title.empty()) title = util::shorten(first_line(text(r.data, "command")), 120);
    l.timeline.push_back(
        event("runner_job", title, text(r.data, "status"), at, "runner_job", r.id));
    l.jobs.push_back(std::move(job));
    note_change(l, r.updated_at);
  }

  // Conversations linked by id, or whose title or messages name the project.
  const std::string needle = util::ascii_lower(project.label);
  std::set<std::string> seen;
  auto add_conversation = [&](const std::string& id, const Json& thread, const std::string& at) {
    // Conversations are deduplicated by id and capped at kMaxSources (20) across both the linked
    // ones and the found ones.
    if (id.empty() || seen.count(id) || seen.size() >= kMaxSources) return;
    seen.insert(id);
    std::string title = text(thread, "title");
    if (title.empty()) title = id;
    l.sources.push_back({{"kind", "conversation"}, {"id", id}, {"title", title}});
    l.timeline.push_back(event("conversation", title, "", at, "conversation", id));
    note_change(l, at);
  };
  for (const auto& r : store.list("threads", store::Order::newest_first)) {
    if (text(r.data, "project_connection_id") == project.id)
      add_conversation(r.id, r.data, r.updated_at);
  }
  // Text search is used only for labels of at least three characters.
  if (project.label.size() >= 3) {
    for (const auto& hit : store.find_text(project.label, 200)) {
      if (seen.count(hit.thread_id)) continue;
      // The index finds the label inside other words too.
      if (!names_project(text(hit.data, hit.title ? "title" : "content"), project.label)) continue;
      add_conversation(hit.thread_id, hit.thread, hit.thread_updated_at);
    }
  }

  // Memos that name the project in their title, tags or opening text.
  std::size_t memos = 0;
  std::map<std::string, std::size_t> topics;
  for (const auto& r : store.list("memos")) {
    // Memos have their own cap of kMaxSources.
    if (memos >= kMaxSources) break;
    bool hit = mentions(text(r.data, "title"), needle) ||
               mentions(text(r.data, "preview"), needle) || mentions(r.id, needle);
    if (!hit && r.data.contains("tags") && r.data["tags"].is_array()) {
      for (const auto& t : r.data["tags"])
        hit = hit || (t.is_string() && mentions(t.get<std::string>(), needle));
    }
    // Labels shorter than three characters link no memos, even when they match.
    if (!hit || project.label.size() < 3) continue;
    ++memos;
    std::string title = text(r.data, "title");
    if (title.empty()) title = r.id;
    std::string at = text(r.data, "mtime");
    if (at.empty()) at = r.updated_at;
    l.sources.push_back({{"kind", "memo"}, {"id", r.id}, {"title", title}});
    remember(l, text(r.data, "preview"), "memo", at);
    if (r.data.contains("tags") && r.data["tags"].is_array()) {
      for (const auto& t : r.data["tags"]) {
        // Topics count tags over matched memos only, and std::map lists them alphabetically.
        if (t.is_string()) ++topics[t.get<std::string>()];
      }
    }
    l.timeline.push_back(event("memo", title, "", at, "memo", r.id));
    note_change(l, at);
  }

  for (const auto& [name, count] : topics) {
    l.memory["topics"].push_back(
        {{"name", name},
         {"summary", std::to_string(count) + (count == 1 ? " linked memo" : " linked memos")}});
  }

  auto& events = l.timeline;
  // stable_sort keeps scan order among equal times: to-dos, tasks, jobs, conversations, memos.
  std::stable_sort(events.begin(), events.end(),
                   [](const Json& a, const Json& b) { return text(a, "at") > text(b, "at"); });
  // Events past kTimelineSize are dropped after sorting, so only the newest remain.
  if (events.size() > kTimelineSize) events.erase(events.begin() + kTimelineSize, events.end());
  return l;
}

}  // namespace korvel::projects
