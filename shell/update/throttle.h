// When an unforced update check may run: not within five minutes of the start
// of the previous check (forced or not). Forced checks always run.
#pragma once

#include <chrono>
#include <optional>

namespace korvel::update {

class CheckThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMinimumGap{300'000};

  // True when a check should run now; it then counts as started at `now`.
  bool begin(Clock::time_point now, bool forced) {
    if (!forced && last_start_ && now - *last_start_ < kMinimumGap) return false;
    last_start_ = now;
    return true;
  }

 private:
  std::optional<Clock::time_point> last_start_;
};

}  // namespace korvel::update
