// Keeping the machine awake while the gateway runs: a `systemd-inhibit`
// child holds an idle and sleep lock for as long as it lives. set() waits
// for the child to take hold: call it off the network thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "access/child_process.h"

namespace korvel::access {

class SleepGuard {
 public:
  struct State {
    bool enabled = false;
    bool supported = false;
  };

  State state();
  // Takes or gives back the lock; the error text when it could not be taken
  // (the machine then counts as not supporting it).
  std::optional<std::string> set(bool enabled);

 private:
  std::mutex mutex_;
  HeldChild child_;
  bool failed_ = false;  // an attempt could not take hold: unsupported here
};

}  // namespace korvel::access
