// Self-update on Linux: the update:* bridge commands, the hand-over at start-up
// to a newer installed version, and the relaunch into an installed update.
//
// Updates go to ~/.local/lib/korvel-desktop/<version>/ with a `current` link
// (see update/layout.h). A program run from its build tree never updates.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge.h"
#include "gtk_desktop.h"
#include "throttle.h"
#include "updater.h"

namespace korvel::gtk {

// First thing at start-up: when this is an installed program and a newer
// version has been installed for the user, replace the process with that one.
// Returns when there is nothing to hand over to (or starting it failed).
void hand_over_to_installed_update(char** argv);

// Once the main window is up: the started mark of an installed version (see
// update/layout.h), so later start-ups keep handing over to it.
void note_started();

// After the main loop, when a restart was asked for: once an update has been
// installed, replace the process with it (through its installed path, never
// /proc/self/exe). Returns when no update was installed or starting it failed.
void relaunch_into_installed_update(char** argv);

using EmitToAll = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// update:check, update:download_and_install, update:restart, update:status
// and update:retry; one update operation at a time, run off the UI thread.
class UpdateCommands {
 public:
  UpdateCommands(GtkDesktop& desktop, EmitToAll emit);
  ~UpdateCommands();
  UpdateCommands(const UpdateCommands&) = delete;
  UpdateCommands& operator=(const UpdateCommands&) = delete;

  // False when `command` is not one of these (nothing answered). UI thread.
  bool handle(const std::string& command, const nlohmann::json& args, const Answer& answer);

 private:
  enum class Busy { None, Checking, Installing };
  void check(bool forced, const Answer& answer);
  void download_and_install(const std::string& version, const Answer& answer);
  void restart(const Answer& answer);
  // Runs `work` on the worker thread with a fresh cancel token (cancelled when
  // this object goes); `work` posts its outcome to the UI thread.
  void start(std::function<void(const update::CancelToken*)> work);
  void post(std::function<void()> task);

  GtkDesktop& desktop_;
  EmitToAll emit_;
  std::optional<update::Updater> updater_;
  std::string mode_ = "on";
  std::string disabled_reason_;
  std::optional<std::string> skipped_;
  update::CheckThrottle throttle_;
  Busy busy_ = Busy::None;
  std::vector<Answer> check_waiters_;
  std::optional<CallResult> last_check_;
  std::optional<update::Offer> offer_;
  std::unique_ptr<update::CancelToken> cancel_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::thread worker_;
};

}  // namespace korvel::gtk
