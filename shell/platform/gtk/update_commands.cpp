/*
 * Implements the update bridge commands and the start-up and shutdown hooks around them.
 * UpdateCommands is used on the UI thread: handle() checks arguments and dispatches, and an
 * operation sets busy_ and runs its blocking updater call on one worker thread through start().
 * The worker hands its outcome back through post(), which runs it on the UI thread only while the
 * object is alive. A finished install is recorded in installed_update(), a process-wide slot that
 * relaunch_into_installed_update() reads after the main loop, once update:restart has asked the
 * desktop to restart and quit.
 */
#include "update_commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "arguments.h"
#include "core/app_identity.h"
#include "layout.h"
#include "update_settings.h"

namespace korvel::gtk {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// Set on the UI thread once an update is in place; read there after the loop.
std::optional<std::filesystem::path>& installed_update() {
  // Function-local static, so the value stays readable after every UpdateCommands instance has
  // been destroyed.
  static std::optional<std::filesystem::path> program;
  return program;
}

nlohmann::json offer_json(const update::Offer& offer) {
  return {{"version", offer.version},
          {"currentVersion", offer.current_version},
          {"date", offer.date},
          {"body", offer.notes}};
}

}  // namespace

void hand_over_to_installed_update(char** argv) {
  const auto self = update::own_executable();
  // Only an installed copy hands over: an empty path means the own executable was not found, and a
  // program run from its build folder is left as it is.
  if (self.empty() || !update::is_installed_program(self)) return;
  update::hand_over(update::default_install_root(), shell::kAppVersion, self, argv);
}

void note_started() {
  update::mark_started(update::default_install_root(), update::own_executable());
}

void relaunch_into_installed_update(char** argv) {
  if (!installed_update()) return;
  // update::relaunch comes back only when starting the update failed, with the reason; on success
  // the process has been replaced and nothing is printed.
  const std::string why = update::relaunch(*installed_update(), argv);
  std::fprintf(stderr, "korvel: restart into the update failed: %s\n", why.c_str());
}

UpdateCommands::UpdateCommands(GtkDesktop& desktop, EmitToAll emit)
    : desktop_(desktop), emit_(std::move(emit)) {
  const auto self = update::own_executable();
  // Three modes come out of here: "off" for a program not found or not installed, "package" for an
  // installed program without an update key, and "on" (the field's default) with an Updater. Only
  // "on" creates updater_, which every operation checks first.
  if (self.empty() || !update::is_installed_program(self)) {
    mode_ = "off";
    disabled_reason_ = "updates are off for a program run from its build folder";
    return;
  }
  // A version that failed to start is passed over; App info says so.
  skipped_ = update::plan_handoff(update::default_install_root(), shell::kAppVersion, self).skipped;
  if (update::kUpdatePublicKey.empty()) {
    // Installed without an update key: a distribution's package.
    mode_ = "package";
    disabled_reason_ = "this build has no update key";
    return;
  }
  update::UpdaterConfig config;
  config.endpoint = std::string(update::kUpdateEndpoint);
  config.public_key = std::string(update::kUpdatePublicKey);
  config.current_version = std::string(shell::kAppVersion);
  config.install_root = update::default_install_root();
  config.running_executable = self;
  updater_.emplace(std::move(config));
}

UpdateCommands::~UpdateCommands() {
  *alive_ = false;
  if (cancel_) cancel_->cancel();
  if (worker_.joinable()) worker_.join();
}

bool UpdateCommands::handle(const std::string& command, const nlohmann::json& args,
                            const Answer& answer) {
  if (command == "update:check") {
    if (auto error = check_arguments(args, {{"force", ArgType::Boolean, false, true}})) {
      answer(CallResult::failure(*error));
    } else {
      const auto force = args.find("force");
      // force is optional: absent or not a boolean means an ordinary, throttled check.
      check(force != args.end() && force->is_boolean() && force->get<bool>(), answer);
    }
    return true;
  }
  if (command == "update:download_and_install") {
    if (auto error = check_arguments(args, {{"version", ArgType::String, true}})) {
      answer(CallResult::failure(*error));
    } else {
      download_and_install(args["version"].get<std::string>(), answer);
    }
    return true;
  }
  if (command == "update:restart") {
    restart(answer);
    return true;
  }
  if (command == "update:status") {
    // mode: "on"; "package" (installed without an update key: updates come
    // with the package manager); "off" (run from the build folder).
    answer(CallResult::success({{"mode", mode_},
                                {"skipped", skipped_ ? nlohmann::json(*skipped_) : nullptr},
                                {"version", std::string(shell::kAppVersion)}}));
    return true;
  }
  if (command == "update:retry") {
    // Try the passed-over version again: its failures are forgotten and the
    // application starts anew, handing over to it.
    if (!skipped_) {
      answer(CallResult::failure("no version was passed over"));
      return true;
    }
    // With its failures forgotten, the restart relies on the start-up hand-over choosing that
    // version again; the answer copy is left undeleted, so the call is neither answered nor
    // rejected before the process goes.
    update::forget_failed_launches(update::default_install_root(), *skipped_);
    static_cast<void>(new Answer(answer));
    desktop_.request_restart();
    desktop_.quit(0);
    return true;
  }
  return false;
}

void UpdateCommands::post(std::function<void()> task) {
  desktop_.post_to_ui([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
    // The weak pointer expires once the object is destroyed, and the flag is cleared at the start
    // of destruction, so a task queued by the worker never runs against a dead or dying object.
    if (auto still = alive.lock(); still && *still) task();
  });
}

void UpdateCommands::start(std::function<void(const update::CancelToken*)> work) {
  // There is one worker; busy_ keeps a second operation from starting while one runs, so this join
  // waits at most for a thread finishing after it posted its outcome.
  if (worker_.joinable()) worker_.join();  // the previous operation has already answered
  // The old token is replaced only after the join, so the previous worker never sees it freed.
  cancel_ = std::make_unique<update::CancelToken>();
  worker_ = std::thread([this, work = std::move(work), cancel = cancel_.get()] {
    try {
      work(cancel);
    } catch (const std::exception& error) {
      // Nothing escapes the thread: the operation ends as failed. (An install's
      // own answer, dropped with `work`, rejects its call.)
      post([this, message = std::string(error.what())] {
        busy_ = Busy::None;
        auto waiters = std::move(check_waiters_);
        check_waiters_.clear();
        for (auto& waiter : waiters) waiter(CallResult::failure("update failed: " + message));
      });
    }
  });
}

void UpdateCommands::check(bool forced, const Answer& answer) {
  // Without an updater the answer is the disabled reason set in the constructor.
  if (!updater_) return answer(CallResult::failure(disabled_reason_));
  if (busy_ == Busy::Installing) {
    return answer(CallResult::failure("an update is being installed"));
  }
  if (busy_ == Busy::Checking) {
    // A check is under way: this call gets its answer too.
    check_waiters_.push_back(answer);
    return;
  }
  // When the throttle declines a new check and an earlier result exists, that result is answered
  // again, even a failure; with no earlier result a check runs anyway.
  if (!throttle_.begin(update::CheckThrottle::Clock::now(), forced) && last_check_) {
    return answer(*last_check_);
  }
  busy_ = Busy::Checking;
  // This call is the first waiter; every update:check arriving before the result joins the list.
  check_waiters_ = {answer};
  const update::Updater& updater = *updater_;
  // The updater is referenced, not copied: updater_ stays set for the object's life and the
  // destructor joins the worker before it goes.
  start([this, &updater](const update::CancelToken* cancel) {
    auto outcome = updater.check(cancel);
    post([this, outcome = std::move(outcome)]() mutable {
      busy_ = Busy::None;
      // The outcome is an error, no value (no newer version: answered as null, and any old offer
      // is dropped), or an offer kept for download_and_install.
      if (!outcome) {
        last_check_ = CallResult::failure(outcome.error());
      } else if (!outcome->has_value()) {
        offer_.reset();
        last_check_ = CallResult::success(nullptr);
      } else {
        offer_ = **outcome;
        last_check_ = CallResult::success(offer_json(*offer_));
      }
      // Moved out before the calls, so a waiter that starts another check fills a fresh list
      // instead of the one being iterated.
      auto waiters = std::move(check_waiters_);
      check_waiters_.clear();
      for (auto& waiter : waiters) waiter(*last_check_);
    });
  });
}

void UpdateCommands::download_and_install(const std::string& version, const Answer& answer) {
  if (!updater_) return answer(CallResult::failure(disabled_reason_));
  if (busy_ != Busy::None) {
    return answer(CallResult::failure("another update operation is running"));
  }
  if (!offer_) return answer(CallResult::failure("no update is on offer; check for updates first"));
  // The caller must name the offered version: asking for 2.1.0 while 2.2.0 is on offer fails.
  if (offer_->version != version) {
    return answer(CallResult::failure("version " + version + " is not on offer (" +
                                      offer_->version + " is)"));
  }
  busy_ = Busy::Installing;
  const update::Updater& updater = *updater_;
  // The offer and the answer are copied into the job, so clearing offer_ on the UI thread cannot
  // affect the running install.
  start([this, &updater, offer = *offer_, answer](const update::CancelToken* cancel) {
    auto last = std::chrono::steady_clock::time_point{};
    auto installed = updater.install(
        offer,
        [this, &last](std::uint64_t received, std::optional<std::uint64_t> total) {
          const auto now = std::chrono::steady_clock::now();
          // At most one progress event per 200 ms, except for the final chunk of a known size:
          // with total 1000 and received 1000 the event is sent at once. An unknown total never
          // equals received, so it is always throttled.
          if (now - last < kProgressInterval && total != received) return;
          last = now;
          nlohmann::json payload = {{"downloaded", received},
                                    {"total", total ? nlohmann::json(*total) : nullptr}};
          // Events go out from the UI thread; the payload is copied into the task.
          post([this, payload] { emit_("update://progress", payload); });
        },
        cancel);
    post([this, installed = std::move(installed), answer, version = offer.version]() mutable {
      busy_ = Busy::None;
      if (!installed) return answer(CallResult::failure(installed.error()));
      installed_update() = *installed;
      // The offer and cached result are dropped, so a later check cannot repeat the old offer and
      // asks the server again.
      offer_.reset();
      last_check_.reset();
      answer(CallResult::success({{"version", version}}));
    });
  });
}

void UpdateCommands::restart(const Answer& answer) {
  if (!installed_update()) return answer(CallResult::failure("no update has been installed"));
  // As process:restart: the call stays pending while the process replaces
  // itself with the installed update.
  static_cast<void>(new Answer(answer));
  desktop_.request_restart();
  desktop_.quit(0);
}

}  // namespace korvel::gtk
