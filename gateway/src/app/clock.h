// The gateway's wall clock. Everything that depends on the date (due to-dos,
// the diary, schedules) reads the time here, so a test can move it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace korvel::app {

class Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;

  time_point now() const {
    return std::chrono::system_clock::now() + std::chrono::milliseconds(offset_ms_.load());
  }
  // From now on the clock reads `t` and runs on from there.
  void set(time_point t) {
    const auto d = t - std::chrono::system_clock::now();
    offset_ms_.store(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  void reset() { offset_ms_.store(0); }
  bool moved() const { return offset_ms_.load() != 0; }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
};

}  // namespace korvel::app
