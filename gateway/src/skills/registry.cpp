// The skill list, details, enabled states, runs, dashboards and notes.
#include "skills/registry.h"

#include <algorithm>
#include <iostream>

#include "http/file_paths.h"
#include "skills/builtins.h"
#include "store/store.h"
#include "util/text.h"

namespace korvel::skills {

namespace {

// Collection names shared with installs.cpp; both files must use the same names.
constexpr const char* kStates = "skill-states";
constexpr const char* kInstalls = "skill-installs";
// Size caps: SKILL.md and view.html reads, notes, serialized run data, and the number of notes
// listed.
constexpr std::uintmax_t kMaxSkillFile = 256 * 1024;
constexpr std::uintmax_t kMaxNote = 2 * 1024 * 1024;
constexpr std::size_t kMaxRunData = 8 * 1024;
constexpr std::size_t kMaxOutputsListed = 500;

std::string runs_collection(const std::string& id) { return "skill-runs/" + id; }

// A whole number from 1 to kKeptRuns; `fallback` when absent.
std::optional<std::size_t> parse_limit(const std::optional<std::string>& text,
                                       std::size_t fallback) {
  // Absent text gives the fallback. Empty text, text over six characters or any non-digit gives
  // nothing, and six digits cannot overflow. Zero is rejected and the rest is capped: "007" gives
  // 7, "-1" gives nothing, and "999999" gives kKeptRuns.
  if (!text) return fallback;
  if (text->empty() || text->size() > 6) return std::nullopt;
  std::size_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n == 0) return std::nullopt;
  return std::min(n, kKeptRuns);
}

// "2026-01-31", optionally followed by a time ("T09:15:02Z").
bool valid_date_bound(const std::string& s) {
  // Only the shape is checked: digits with dashes at positions 4 and 7, and anything after the
  // tenth character must start with "T"; month and day values are not checked.
  if (s.size() < 10 || s.size() > 40) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return s.size() == 10 || s[10] == 'T';
}

// JSON text safe inside a <script> element: "<", ">" and "&" only occur in
// strings, where their \u escapes mean the same.
std::string script_safe_json(const Json& data) {
  const std::string text = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out.push_back(c);
  }
  return out;
}

// The dashboard document: no outside requests (its policy allows only the
// inline script and style), the data as JSON in #skill-data, then the body.
std::string dashboard_document(const std::string& title, const Json& data,
                               const std::string& body) {
  // The title is HTML-escaped, while the skill's view.html body is inserted as it is; the page
  // reads its data from the element with id skill-data.
  return "<!doctype html>\n<html><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
         "base-uri 'none'; form-action 'none'\">"
         "<title>" +
         util::html_escape(title) +
         "</title>\n<script type=\"application/json\" id=\"skill-data\">" + script_safe_json(data) +
         "</script>\n</head><body>\n" + body + "\n</body></html>\n";
}

// Keeps only the string elements of an array; any other value gives an empty array.
Json string_list(const Json& v) {
  Json out = Json::array();
  if (v.is_array()) {
    for (const auto& i : v) {
      if (i.is_string()) out.push_back(i);
    }
  }
  return out;
}

}  // namespace

Registry::Registry(fs::path data_dir, store::Store& store, Runners& runners, Now now)
    : data_dir_(std::move(data_dir)), store_(store), runners_(runners), now_(std::move(now)) {}

// Creates the folders, then registers the two state runners. Runners are re-added for each install
// record whose folder still exists. A gate refuses runs of disabled skills with status "skipped",
// and an observer records every run. It must be called once the Registry is owned by a
// std::shared_ptr.
void Registry::start() {
  std::error_code ec;
  fs::create_directories(skills_dir(), ec);
  fs::create_directories(outputs_dir(), ec);
  std::weak_ptr<Registry> weak = weak_from_this();
  runners_.add("skills-enable", [weak](const Json& args) {
    auto self = weak.lock();
    return self ? self->set_enabled(args, true) : RunResult::failure("the gateway is stopping");
  });
  runners_.add("skills-disable", [weak](const Json& args) {
    auto self = weak.lock();
    return self ? self->set_enabled(args, false) : RunResult::failure("the gateway is stopping");
  });
  for (const auto& r : store_.list(kInstalls)) {
    if (installed_template(r.id)) add_runner(r.id);
  }
  runners_.set_gate([weak](const std::string& id) -> std::optional<RunResult> {
    auto self = weak.lock();
    // Nothing means the run may go ahead: required built-ins and enabled skills always pass, as do
    // all runs once the Registry is gone.
    if (!self || builtin_required(id) || self->enabled(id)) return std::nullopt;
    return RunResult::failure("the skill " + id + " is disabled", "skipped");
  });
  runners_.set_observer(
      [weak](const std::string& id, const Json&, Trigger trigger, const RunResult& result) {
        if (auto self = weak.lock()) self->record(id, trigger, result);
      });
}

bool Registry::is_builtin(const std::string& id) const {
  // Any runner not added by add_runner counts as built-in, so installed templates count as custom
  // skills.
  return runners_.has(id) && !installed_runners_.count(id);
}

bool Registry::is_custom(const std::string& id) const {
  if (!safe_name(id) || is_builtin(id)) return false;
  std::error_code ec;
  // symlink_status means a symbolic link in place of the folder or of SKILL.md does not make a
  // custom skill.
  return fs::is_directory(fs::symlink_status(skills_dir() / id, ec)) &&
         fs::is_regular_file(fs::symlink_status(skills_dir() / id / "SKILL.md", ec));
}

bool Registry::enabled(const std::string& id) const {
  auto r = store_.get(kStates, id);
  // Only disabled states are stored; no record means enabled.
  return !r || r->data.value("enabled", true);
}

std::optional<Json> Registry::install_record(const std::string& id) const {
  auto r = store_.get(kInstalls, id);
  // The record must name the same template id to count.
  if (!r || r->data.value("template", "") != id) return std::nullopt;
  return r->data;
}

const Template* Registry::installed_template(const std::string& id) const {
  if (!install_record(id) || !is_custom(id)) return nullptr;
  return find_template(id);
}

std::string Registry::env_value(const std::string& name) const {
  auto r = store_.get("env-keys", name);
  // A missing key or non-string value reads as empty, and env_set treats an empty value as unset.
  if (!r || !r->data.contains("value") || !r->data["value"].is_string()) return "";
  return r->data["value"].get<std::string>();
}

bool Registry::env_set(const std::string& name) const { return !env_value(name).empty(); }

Json Registry::summary(const std::string& id) const {
  const bool builtin = is_builtin(id);
  Json s;
  if (builtin) {
    const BuiltinInfo info = builtin_info(id);
    s = {{"id", id}, {"name", info.name}, {"description", info.description}, {"has_view", false}};
  } else {
    const Json d = custom_detail(id);
    s = {{"id", id},
         {"name", d["name"]},
         {"description", d["description"]},
         {"has_view", d.contains("view")}};
    if (d.contains("template")) s["template"] = d["template"];
  }
  // Required built-ins always show as enabled and cannot be disabled; no built-in can be deleted.
  const bool required = builtin && builtin_required(id);
  s["builtin"] = builtin;
  s["enabled"] = required || enabled(id);
  s["can_disable"] = !required;
  s["can_delete"] = !builtin;
  return s;
}

Json Registry::custom_detail(const std::string& id) const {
  const fs::path folder = skills_dir() / id;
  // A missing or oversized SKILL.md gives empty front matter, so the name falls back to the id and
  // the runtime to "agent".
  const Json front =
      parse_front_matter(read_small_file(folder / "SKILL.md", kMaxSkillFile).value_or(""));
  auto text = [&front](const char* key, const std::string& fallback) {
    return front.contains(key) && front[key].is_string() ? front[key].get<std::string>() : fallback;
  };
  Json d = {{"id", id},
            {"name", text("name", id)},
            {"description", text("description", "")},
            {"version", text("version", "")},
            {"details", string_list(front.value("details", Json()))},
            {"runtime", text("runtime", "agent")},
            {"invocation",
             {{"command", text("command", "")},
              {"phrases", string_list(front.value("phrases", Json()))}}}};
  if (auto rec = install_record(id)) {
    d["template"] = id;
    d["installed_version"] = rec->value("version", "");
  }
  std::error_code ec;
  // The view path is offered only when view.html is a regular file, not a link.
  if (fs::is_regular_file(fs::symlink_status(folder / "view.html", ec))) {
    d["view"] = {{"title", d["name"]}, {"path", "/api/skills/" + id + "/view"}};
  }
  return d;
}

Json Registry::list() const {
  std::vector<std::string> builtins;
  for (const auto& id : runners_.ids()) {
    if (is_builtin(id)) builtins.push_back(id);
  }
  // stable_sort keeps the runners_.ids() order among built-ins of equal rank; custom skills
  // follow, sorted by name.
  std::stable_sort(builtins.begin(), builtins.end(),
                   [](const auto& a, const auto& b) { return builtin_rank(a) < builtin_rank(b); });
  Json out = Json::array();
  for (const auto& id : builtins) out.push_back(summary(id));
  std::vector<Json> custom;
  std::error_code ec;
  // Errors end the scan quietly; a missing skills folder yields no custom skills.
  for (fs::directory_iterator it(skills_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (is_custom(id)) custom.push_back(summary(id));
  }
  std::sort(custom.begin(), custom.end(), [](const Json& a, const Json& b) {
    return a["name"].get<std::string>() < b["name"].get<std::string>();
  });
  for (auto& s : custom) out.push_back(std::move(s));
  return out;
}

Json Registry::outputs_of(const std::string& id) const {
  std::vector<Json> files;
  std::error_code ec;
  for (fs::directory_iterator it(outputs_dir() / id, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code sec;
    // Hidden or unsafe names and anything but regular files are skipped, so output() can serve
    // every listed name.
    if (!safe_name(name) || !fs::is_regular_file(it->symlink_status(sec))) continue;
    files.push_back(
        {{"filename", name},
         {"size", it->file_size(sec)},
         {"modified_at", iso_utc(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                             std::chrono::file_clock::to_sys(it->last_write_time(sec))))}});
  }
  // Notes are named by date: the newest first.
  std::sort(files.begin(), files.end(), [](const Json& a, const Json& b) {
    return a["filename"].get<std::string>() > b["filename"].get<std::string>();
  });
  // The cap is applied after sorting, so the newest names are the ones kept.
  if (files.size() > kMaxOutputsListed) files.resize(kMaxOutputsListed);
  return Json(files);
}

Outcome Registry::detail(const std::string& id) const {
  if (!safe_name(id)) return Outcome::fail(400, "invalid skill id");
  Json skill;
  if (is_builtin(id)) {
    const BuiltinInfo info = builtin_info(id);
    skill = {{"id", id},
             {"name", info.name},
             {"description", info.description},
             {"details", info.details},
             {"runtime", "built-in"},
             {"invocation", {{"command", ""}, {"phrases", Json::array()}}}};
  } else if (is_custom(id)) {
    skill = custom_detail(id);
  } else {
    return Outcome::fail(404, "unknown skill");
  }
  const Json s = summary(id);
  // The flags come from summary, so detail and list always agree.
  for (const char* key : {"builtin", "enabled", "can_disable", "can_delete"}) skill[key] = s[key];
  return Outcome::ok({{"skill", skill}, {"outputs", outputs_of(id)}});
}

Outcome Registry::remove(const std::string& id) {
  if (!safe_name(id)) return Outcome::fail(400, "invalid skill id");
  if (is_builtin(id)) return Outcome::fail(403, "built-in skills cannot be deleted");
  if (!is_custom(id)) return Outcome::fail(404, "unknown skill");
  std::error_code ec;
  // The folder goes first; if it cannot be removed the store records stay untouched.
  fs::remove_all(skills_dir() / id, ec);
  if (ec) return Outcome::fail(500, "the skill folder could not be removed: " + ec.message());
  // Only runners added by add_runner are removed; built-ins never reach this line.
  if (installed_runners_.erase(id)) runners_.remove(id);
  store_.transaction([&] {
    store_.remove(kInstalls, id);
    store_.remove(kStates, id);
    store_.clear(runs_collection(id));
  });
  return Outcome::ok({{"id", id}});
}

// Enabling deletes the state record and disabling stores enabled false. Only required built-ins
// refuse to be turned off, and enabling them is allowed.
RunResult Registry::set_enabled(const Json& args, bool on) {
  const Json& id_value = args.contains("id") ? args["id"] : Json();
  if (!id_value.is_string() || id_value.get<std::string>().empty())
    return RunResult::failure("id must name a skill", "error");
  const std::string id = id_value.get<std::string>();
  if (!safe_name(id) || (!is_builtin(id) && !is_custom(id)))
    return RunResult::failure("unknown skill: " + id, "error");
  if (!on && builtin_required(id)) {
    return RunResult::failure(
        "\"" + builtin_info(id).name + "\" is needed by the app and cannot be turned off", "error");
  }
  if (on) {
    store_.remove(kStates, id);
  } else {
    store_.put(kStates, id, {{"enabled", false}});
  }
  RunResult r;
  r.summary = std::string(on ? "Enabled " : "Disabled ") + id;
  // A disabled skill refuses runs at once, scheduled ones included.
  r.data = {{"id", id}, {"enabled", on}, {"requires_restart", false}};
  return r;
}

void Registry::record(const std::string& id, Trigger trigger, const RunResult& result) {
  Json rec = {{"skill", id},
              {"status", result.status},
              {"ok", result.ok},
              {"trigger", trigger == Trigger::schedule ? "schedule" : "request"},
              {"finished_at", iso_utc(now_())},
              {"summary", result.summary}};
  if (!result.ok) rec["error"] = result.error;
  // Dumping with replace and parsing back gives a copy with invalid UTF-8 replaced. Data over
  // kMaxRunData bytes is dropped and data_truncated is marked instead.
  const std::string data = result.data.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (data.size() <= kMaxRunData) {
    rec["data"] = Json::parse(data);
  } else {
    rec["data"] = Json::object();
    rec["data_truncated"] = true;
  }
  const std::string collection = runs_collection(id);
  try {
    store_.transaction([&] {
      const std::string run_id = util::make_id("run-");
      rec["id"] = run_id;
      store_.put(collection, run_id, rec);
      const std::size_t n = store_.count(collection);
      // Pruning treats the start of the list as the oldest: with kKeptRuns + 3 records, the first
      // three are removed in the same transaction as the insert.
      if (n > kKeptRuns) {
        auto all = store_.list(collection);
        for (std::size_t i = 0; i < n - kKeptRuns; ++i) store_.remove(collection, all[i].id);
      }
    });
  } catch (const std::exception& e) {
    // The run itself happened; only its record is lost.
    std::cerr << "korvel-devgateway: the run of " << id << " was not recorded: " << e.what()
              << "\n";
  }
}

// Walks the list from its end, the newest side that pruning keeps, and returns at most the limit,
// 10 by default.
Outcome Registry::runs(const std::string& id, std::optional<std::string> limit_text) const {
  if (!safe_name(id)) return Outcome::fail(400, "invalid skill id");
  if (!is_builtin(id) && !is_custom(id)) return Outcome::fail(404, "unknown skill");
  auto limit = parse_limit(limit_text, 10);
  if (!limit) return Outcome::fail(400, "limit must be a whole number from 1");
  auto all = store_.list(runs_collection(id));
  Json out = Json::array();
  for (auto it = all.rbegin(); it != all.rend() && out.size() < *limit; ++it) {
    out.push_back(it->data);
  }
  return Outcome::ok({{"runs", out}});
}

Outcome Registry::view(const std::string& id, std::optional<std::string> from,
                       std::optional<std::string> to, std::optional<std::string> limit_text) const {
  if (!safe_name(id)) return Outcome::fail(400, "invalid skill id");
  if (!is_builtin(id) && !is_custom(id)) return Outcome::fail(404, "unknown skill");
  // All inputs are validated first, so bad input gets 400 even for a skill that has no dashboard.
  if ((from && !valid_date_bound(*from)) || (to && !valid_date_bound(*to)))
    return Outcome::fail(400, "from and to must be dates such as 2026-01-31");
  auto limit = parse_limit(limit_text, kKeptRuns);
  if (!limit) return Outcome::fail(400, "limit must be a whole number from 1");
  if (is_builtin(id)) return Outcome::fail(404, "this skill has no dashboard");
  auto body = read_small_file(skills_dir() / id / "view.html", kMaxSkillFile);
  if (!body) return Outcome::fail(404, "this skill has no dashboard");
  Json runs = Json::array();
  auto all = store_.list(runs_collection(id));
  for (auto it = all.rbegin(); it != all.rend() && runs.size() < *limit; ++it) {
    const std::string at = it->data.value("finished_at", "");
    // ISO texts compare in time order: a run at "2026-01-31T09:15:02.123Z" is not before the bound
    // "2026-01-31", so a from date is inclusive.
    if (from && at < *from) continue;
    // The run time is cut to the bound's length before comparing, so with "2026-01-31" every run
    // on that day is kept and the to date is inclusive.
    if (to && at.substr(0, to->size()) > *to) continue;
    runs.push_back({{"status", it->data.value("status", "")},
                    {"finished_at", at},
                    {"summary", it->data.value("summary", "")},
                    {"data", it->data.value("data", Json::object())}});
  }
  const Json d = custom_detail(id);
  // The title is the front matter name, or the id when none is set.
  const std::string title = d["name"].get<std::string>();
  Json data = {
      {"skill", {{"id", id}, {"name", title}}}, {"runs", runs}, {"generated_at", iso_utc(now_())}};
  return Outcome::ok(
      {{"view",
        {{"title", title}, {"html", dashboard_document(title, data, *body)}, {"data", data}}}});
}

Outcome Registry::output(const std::string& skill, const std::string& file) const {
  if (!safe_name(skill) || !safe_name(file)) return Outcome::fail(400, "invalid note name");
  const fs::path root = outputs_dir() / skill;
  // resolve_inside checks that the resolved path stays inside the skill's notes folder.
  const auto found = http::resolve_inside({root}, root / file);
  if (found.result != http::FileLookup::ok) return Outcome::fail(404, "no such note");
  std::error_code ec;
  // Checking the size first gives 413 for a large note instead of the 404 read_small_file's
  // nothing would cause.
  if (fs::file_size(found.path, ec) > kMaxNote) return Outcome::fail(413, "the note is too large");
  auto content = read_small_file(found.path, kMaxNote);
  if (!content) return Outcome::fail(404, "no such note");
  return Outcome::ok({{"skill", skill}, {"filename", file}, {"content", *content}});
}

}  // namespace korvel::skills
