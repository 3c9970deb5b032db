/*
 * Holds an idle and sleep inhibitor lock by keeping a systemd-inhibit child alive that runs `sleep
 * infinity`. mutex_ serializes every call. state() reports the lock as enabled while the child
 * runs. set() starts or stops the child and remembers a failed start.
 */
#include "access/sleep_guard.h"

#include <chrono>

namespace korvel::access {

namespace {
constexpr const char* kProgram = "systemd-inhibit";
// A lock that cannot be taken (no login manager) ends the program at once.
constexpr std::chrono::milliseconds kSettle{300};
}  // namespace

SleepGuard::State SleepGuard::state() {
  std::lock_guard lock(mutex_);
  State s;
  s.enabled = child_.running();
  s.supported = !failed_ && find_program(kProgram).has_value();
  return s;
}

std::optional<std::string> SleepGuard::set(bool enabled) {
  std::lock_guard lock(mutex_);
  if (!enabled) {
    child_.stop();
    return std::nullopt;
  }
  if (child_.running()) return std::nullopt;
  if (!find_program(kProgram))
    return std::string("keeping the machine awake is not supported here");
  auto error = child_.start(
      {kProgram, "--what=idle:sleep", "--who=korvel-devgateway",
       "--why=The agent keeps running for remote access", "--mode=block", "sleep", "infinity"},
      kSettle);
  // failed_ is set only here and never cleared, so after one failed start state() reports no
  // support for this object's remaining life.
  if (error) failed_ = true;
  return error;
}

}  // namespace korvel::access
