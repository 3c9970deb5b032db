// Templates: their state against the installed copies, import, update and
// forced replacement (local edits kept aside), and the runs of installed skills.
#include <iostream>

#include "skills/builtins.h"
#include "skills/registry.h"
#include "store/store.h"
#include "util/text.h"

namespace korvel::skills {

namespace {

// Store collection names; kStates and kInstalls must match the same names in registry.cpp, which
// reads and clears these collections.
constexpr const char* kInstalls = "skill-installs";
constexpr const char* kStates = "skill-states";
constexpr const char* kSchedules = "schedules";
// Largest note a script may read back through ScriptInput; a larger file reads as absent.
constexpr std::uintmax_t kMaxNote = 2 * 1024 * 1024;

// The group shown for a template: the part of its id before the first "-"
// when it is a known group, else "other".
std::string group_of(const std::string& id) {
  const std::string head = id.substr(0, id.find('-'));
  for (const char* g : {"todo", "memo", "schedule", "profile", "diary", "model"}) {
    if (head == g) return g;
  }
  return "other";
}

// The schedule a template brings is stored under this id, e.g. "schedule-morning-brief" gives
// "schedule-morning-brief-default"; import looks it up to avoid replacing a kept schedule.
std::string schedule_id(const std::string& skill) { return skill + "-default"; }

// Returns an error text or nothing, the same convention install_files and write_file_atomic use.
std::optional<std::string> rename_path(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return "cannot move " + from.string() + ": " + ec.message();
  return std::nullopt;
}

}  // namespace

// Builds the template's state in this order: a conflict exists when the id is a built-in runner or
// a folder exists with no install record (a user's own skill). It counts as installed only with
// both folder and record and no conflict. The remaining flags are filled only for an installed
// copy and otherwise keep their defaults.
Registry::TemplateState Registry::template_state(const Template& t) const {
  TemplateState s;
  const bool folder = is_custom(t.id);
  const auto rec = install_record(t.id);
  s.conflict = (folder && !rec) || is_builtin(t.id);
  s.installed = folder && rec && !s.conflict;
  if (!s.installed) return s;
  s.installed_version = rec->value("version", "");
  // The record holds hash_files of the template's files as written, and hash_folder gives the same
  // hash for the same names and contents, so any edit, added or removed visible file makes them
  // differ.
  s.local_modified = hash_folder(skills_dir() / t.id) != rec->value("hash", "");
  // compare_versions above zero means the template is newer than the installed copy.
  s.update_available = compare_versions(t.version, s.installed_version) > 0;
  for (const auto& e : t.env) {
    // Only a required key with no non-empty value counts as missing; optional keys never set the
    // flag.
    if (!e.optional && !env_set(e.name)) s.missing_env = true;
  }
  return s;
}

// Lists every catalogue entry with its state flags; installed_version appears only for installed
// copies and schedule only when the template has one.
Json Registry::templates() const {
  Json out = Json::array();
  for (const auto& t : catalogue()) {
    const TemplateState s = template_state(t);
    Json item = {{"id", t.id},
                 {"name", t.name},
                 {"description", t.description},
                 {"runtime", t.runtime},
                 {"version", t.version},
                 {"group", group_of(t.id)},
                 {"has_view", !t.view_html.empty()},
                 {"installed", s.installed},
                 {"local_modified", s.local_modified},
                 {"update_available", s.update_available},
                 {"conflict", s.conflict},
                 {"missing_env", s.missing_env}};
    if (s.installed) item["installed_version"] = s.installed_version;
    if (t.schedule) item["schedule"] = {{"cron", t.schedule->cron}};
    out.push_back(std::move(item));
  }
  return out;
}

Outcome Registry::template_detail(const std::string& id) const {
  // The id is checked before any lookup, so names with "/" or ".." never reach find_template.
  if (!safe_name(id)) return Outcome::fail(400, "invalid template id");
  const Template* t = find_template(id);
  if (!t) return Outcome::fail(404, "unknown template");
  Json env = Json::array();
  for (const auto& e : t->env) {
    env.push_back({{"name", e.name},
                   {"optional", e.optional},
                   {"set", env_set(e.name)},
                   {"description", e.description}});
  }
  Json skill = t->detail();
  // Only a title here, since a template has no installed view path; custom_detail adds the path
  // for installed copies.
  if (!t->view_html.empty()) skill["view"] = {{"title", t->name}};
  Json body = {{"skill", skill}, {"env", env}};
  // The "template" member is taken from templates() so the detail shows the same state flags as
  // the list.
  for (const auto& item : templates()) {
    if (item["id"] == id) body["template"] = item;
  }
  return Outcome::ok(std::move(body));
}

// Writes every template file into a hidden staging folder, moves any existing folder aside (to
// backup when given, else to a temporary ".old-" folder), then renames staging into place. Each
// failure removes the staging folder. A failed final rename moves the old folder back. Returns an
// error text or nothing.
std::optional<std::string> Registry::install_files(const Template& t, const fs::path* backup) {
  const fs::path target = skills_dir() / t.id;
  // The leading "." makes safe_name reject the name, so list() and is_custom never see a
  // half-built folder. The random suffix keeps the name apart from other staging folders.
  const fs::path staging = skills_dir() / (".staging-" + t.id + "-" + util::random_hex(6));
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return "cannot create " + staging.string() + ": " + ec.message();
  auto drop_staging = [&] { fs::remove_all(staging, ec); };
  for (const auto& [name, content] : t.files()) {
    const fs::path file = staging / name;
    // Names such as "sub/x" need their parent folder inside staging.
    fs::create_directories(file.parent_path(), ec);
    if (auto error = write_file_atomic(file, content)) {
      drop_staging();
      return error;
    }
  }
  fs::path aside;
  // symlink_status means a symbolic link at the target is moved itself rather than followed.
  if (fs::exists(fs::symlink_status(target, ec))) {
    if (backup) {
      // The backups folder may not exist before the first replacement.
      fs::create_directories(backup->parent_path(), ec);
      aside = *backup;
    } else {
      aside = skills_dir() / (".old-" + t.id + "-" + util::random_hex(6));
    }
    if (auto error = rename_path(target, aside)) {
      drop_staging();
      return error;
    }
  }
  if (auto error = rename_path(staging, target)) {
    // Put the previous folder back where it was.
    if (!aside.empty()) rename_path(aside, target);
    drop_staging();
    return error;
  }
  // Without a backup the old copy is dropped only after the new folder is in place.
  if (!aside.empty() && !backup) fs::remove_all(aside, ec);
  // Flushes the renames so the new folder and the backup stay in place after a crash.
  sync_folder(skills_dir());
  if (backup) sync_folder(backup->parent_path());
  return std::nullopt;
}

// Stores the template's version and the hash of its files. installed_at is kept from an earlier
// record, so only updated_at moves on each update.
void Registry::put_install_record(const Template& t) {
  const std::string now = iso_utc(now_());
  auto previous = store_.get(kInstalls, t.id);
  store_.put(kInstalls, t.id,
             {{"template", t.id},
              {"version", t.version},
              {"hash", hash_files(t.files())},
              {"installed_at", previous ? previous->data.value("installed_at", now) : now},
              {"updated_at", now}});
}

// Runs the checks, writes the files, then writes the install record, state cleanup and schedule in
// one transaction. The runner is added last, so the skill only becomes runnable once its records
// exist.
Outcome Registry::import(const std::string& id) {
  if (!safe_name(id)) return Outcome::fail(400, "invalid template id");
  const Template* t = find_template(id);
  if (!t) return Outcome::fail(404, "unknown template");
  const TemplateState s = template_state(*t);
  if (s.conflict) return Outcome::fail(409, "a custom skill already uses the id " + id);
  if (s.installed) return Outcome::fail(409, "already installed; update it instead");
  if (auto error = install_files(*t, nullptr)) return Outcome::fail(500, *error);
  Json body = {{"id", id}, {"version", t->version}};
  store_.transaction([&] {
    put_install_record(*t);
    // An earlier install may have left a disabled state; with no record enabled() answers true, so
    // a fresh import starts enabled.
    store_.remove(kStates, id);
    // A schedule the user kept from an earlier install stays as it is.
    if (t->schedule && !store_.get(kSchedules, schedule_id(id))) {
      const Json schedule = {{"id", schedule_id(id)},
                             {"skill", id},
                             {"cron", t->schedule->cron},
                             {"enabled", true},
                             {"description", t->schedule->description},
                             {"created_by", "template"}};
      store_.put(kSchedules, schedule_id(id), schedule);
      body["schedule"] = schedule;
    }
  });
  add_runner(id);
  return Outcome::ok(std::move(body));
}

Outcome Registry::update(const std::string& id, bool force) {
  // Refusals carry the error both as the outcome's failure and inside body "result", the shape
  // success answers use.
  auto refuse = [](int status, std::string error) {
    Outcome o = Outcome::fail(status, error);
    o.body = {{"result", {{"ok", false}, {"error", std::move(error)}}}};
    return o;
  };
  if (!safe_name(id)) return refuse(400, "invalid skill id");
  const Template* t = find_template(id);
  if (!t) return refuse(404, "no template named " + id);
  const TemplateState s = template_state(*t);
  if (s.conflict) return refuse(409, "a custom skill already uses the id " + id);
  if (!s.installed) return refuse(404, "the skill is not installed from its template");
  // Checks run in this order: local edits block an unforced update even when a newer version
  // exists, and the answer flags local_modified so the caller can offer a forced replacement.
  if (s.local_modified && !force) {
    Outcome o = refuse(409, "the skill has local edits: replace it to keep them aside");
    o.body["result"]["local_modified"] = true;
    return o;
  }
  if (!s.update_available && !force) {
    return Outcome::ok({{"result",
                         {{"ok", true},
                          {"updated", false},
                          {"version", s.installed_version},
                          {"summary", "already up to date"}}}});
  }
  std::optional<fs::path> backup;
  // A backup is made only when there are local edits; a forced reinstall of an unmodified copy
  // discards the old folder.
  if (s.local_modified) {
    const std::string base = id + "-" + stamp_utc(now_());
    backup = backups_dir() / base;
    std::error_code ec;
    // Finds a free name: "<id>-<stamp>", then "<id>-<stamp>-2", "-3" and so on when earlier
    // backups from the same second exist.
    for (int n = 2; fs::exists(fs::symlink_status(*backup, ec)); ++n) {
      backup = backups_dir() / (base + "-" + std::to_string(n));
    }
  }
  if (auto error = install_files(*t, backup ? &*backup : nullptr)) return refuse(500, *error);
  // The new record's hash matches the freshly written files, so local_modified turns false
  // afterwards.
  put_install_record(*t);
  add_runner(id);
  Json result = {{"ok", true},
                 {"updated", true},
                 {"from_version", s.installed_version},
                 {"version", t->version}};
  if (backup) {
    result["backup_path"] = backup->string();
    result["summary"] = "Replaced; the local edits are kept in " + backup->string();
  } else {
    result["summary"] = "Updated to " + t->version;
  }
  return Outcome::ok({{"result", result}});
}

// Changes only the stored version and keeps the hash, so template_state compares the template
// against this value; returns false when there is no install record.
bool Registry::set_installed_version(const std::string& id, const std::string& version) {
  auto r = store_.get(kInstalls, id);
  if (!r) return false;
  Json data = r->data;
  data["version"] = version;
  store_.put(kInstalls, id, data);
  return true;
}

// The id goes into installed_runners_ so is_builtin stops treating it as built-in. The runner
// holds only a weak pointer, so the Registry must be owned by a std::shared_ptr; otherwise
// weak_from_this is empty and every run reports that the gateway is stopping.
void Registry::add_runner(const std::string& id) {
  installed_runners_.insert(id);
  std::weak_ptr<Registry> weak = weak_from_this();
  runners_.add(id, [weak, id](const Json& args) {
    auto self = weak.lock();
    return self ? self->run_installed(id, args) : RunResult::failure("the gateway is stopping");
  });
}

RunResult Registry::run_installed(const std::string& id, const Json& args) {
  // The install is checked again on each run, so a removed folder or record fails here even while
  // the runner is still registered.
  const Template* t = installed_template(id);
  if (!t || !t->script) return RunResult::failure("the skill " + id + " is not installed", "error");
  const fs::path notes = outputs_dir() / id;
  ScriptInput in{args, now_(), [this](const std::string& name) { return env_value(name); },
                 [&notes](const std::string& file) -> std::optional<std::string> {
                   // safe_name rejects "/", ".." and hidden names, so a script reads only entries
                   // directly inside its own notes folder.
                   if (!safe_name(file)) return std::nullopt;
                   return read_small_file(notes / file, kMaxNote);
                 },
                 store_};
  ScriptOutcome out = t->script(in);
  // A note is written only for a successful run; a failed run's note is dropped.
  if (out.result.ok && out.note) {
    // The returned name is checked like a read name, so a script cannot write outside its notes
    // folder.
    if (!safe_name(out.note->filename))
      return RunResult::failure("the skill named its note badly: " + out.note->filename, "error");
    std::error_code ec;
    fs::create_directories(notes, ec);
    if (auto error = write_file_atomic(notes / out.note->filename, out.note->content)) {
      return RunResult::failure("the note could not be written: " + *error, "error");
    }
    // The run's data names the written note for the caller.
    out.result.data["output"] = out.note->filename;
  }
  return out.result;
}

}  // namespace korvel::skills
