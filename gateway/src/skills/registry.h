// The skills the gateway knows: built-in ones (runners added by the modules
// that own their records) and custom ones, kept as folders
// <data dir>/skills/<id>/ with a SKILL.md, most of them imported from a
// template. Keeps enabled states, template installs and the recent runs of
// every skill, and runs installed template skills, writing their notes under
// <data dir>/skill-outputs/<id>/.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "skills/catalogue.h"
#include "skills/files.h"
#include "skills/runners.h"
#include "util/outcome.h"

namespace korvel::store {
class Store;
}

namespace korvel::skills {

using Outcome = util::Outcome;

// Runs kept per skill; older ones are dropped.
inline constexpr std::size_t kKeptRuns = 100;

class Registry : public std::enable_shared_from_this<Registry> {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;

  Registry(fs::path data_dir, store::Store& store, Runners& runners, Now now);

  // Adds "skills-enable" and "skills-disable", the runners of installed
  // template skills, the run recorder and the gate that stops disabled skills.
  void start();

  Json list() const;
  Outcome detail(const std::string& id) const;
  Outcome remove(const std::string& id);
  Outcome runs(const std::string& id, std::optional<std::string> limit) const;
  Outcome view(const std::string& id, std::optional<std::string> from,
               std::optional<std::string> to, std::optional<std::string> limit) const;
  Outcome output(const std::string& skill, const std::string& file) const;

  Json templates() const;
  Outcome template_detail(const std::string& id) const;
  Outcome import(const std::string& id);
  // `result` in the body; on refusal too (the members `ok` and `error`).
  Outcome update(const std::string& id, bool force);

  // Records a finished run (the runners' observer).
  void record(const std::string& id, Trigger trigger, const RunResult& result);
  RunResult set_enabled(const Json& args, bool enabled);

  // Test support: pretend the installed copy came from another template version.
  bool set_installed_version(const std::string& id, const std::string& version);

  fs::path skills_dir() const { return data_dir_ / "skills"; }
  fs::path outputs_dir() const { return data_dir_ / "skill-outputs"; }
  fs::path backups_dir() const { return data_dir_ / "skill-backups"; }

 private:
  struct TemplateState {
    bool installed = false;
    bool conflict = false;
    bool local_modified = false;
    bool update_available = false;
    bool missing_env = false;
    std::string installed_version;
  };

  bool is_builtin(const std::string& id) const;
  bool is_custom(const std::string& id) const;
  bool enabled(const std::string& id) const;
  std::optional<Json> install_record(const std::string& id) const;
  const Template* installed_template(const std::string& id) const;
  TemplateState template_state(const Template& t) const;
  bool env_set(const std::string& name) const;
  std::string env_value(const std::string& name) const;

  Json summary(const std::string& id) const;
  Json custom_detail(const std::string& id) const;
  Json outputs_of(const std::string& id) const;

  // Writes the template's files as the folder of its skill; an existing
  // folder is moved to `backup` when given, else dropped. An error text on failure.
  std::optional<std::string> install_files(const Template& t, const fs::path* backup);
  void put_install_record(const Template& t);
  void add_runner(const std::string& id);
  RunResult run_installed(const std::string& id, const Json& args);

  fs::path data_dir_;
  store::Store& store_;
  Runners& runners_;
  Now now_;
  // Ids whose runners this registry added (installed template skills).
  std::set<std::string> installed_runners_;
};

}  // namespace korvel::skills
