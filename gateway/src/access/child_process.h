// Outside programs started with an argument vector (never through a shell):
// short commands whose output is collected within a time limit, and a held
// child that runs until it is stopped. Blocking: call these off the network
// thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvel::access {

// The full path of `name` found on PATH (an executable regular file), or
// nothing. A name holding a slash is taken as it is.
std::optional<std::string> find_program(const std::string& name);

struct RunResult {
  bool started = false;    // false: the program could not be started (see `error`)
  bool timed_out = false;  // it was killed when the time ran out
  int exit_code = -1;      // -1 when it ended through a signal
  std::string out;         // standard output (at most kMaxOutput bytes kept)
  std::string err;         // standard error (likewise)
  std::string error;
};

inline constexpr std::size_t kMaxOutput = 1024 * 1024;

// Runs argv[0] (looked up on PATH) with the arguments, standard input on the
// null device, in a process group of its own; the whole group is killed when
// `timeout` passes.
RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// A child kept running until stop() (or destruction), for example a lock
// held by a program for as long as it lives.
class HeldChild {
 public:
  HeldChild() = default;
  ~HeldChild();
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;

  // Starts argv with its output on the null device; the error text on
  // failure, also when it ends within `settle` (it could not take hold).
  std::optional<std::string> start(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds settle);
  bool running();
  void stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace korvel::access
