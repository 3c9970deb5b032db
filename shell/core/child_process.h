// Starting programs: waited-for runs whose standard output is collected, and
// detached starts that outlive the call. Both are fork/exec based and safe to
// use from several threads at once (every descriptor the parent creates is
// close-on-exec, and the child closes everything above stderr before exec).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "environment.h"
#include "platform/platform.h"

namespace korvel::shell {

struct ChildRun {
  // Everything the program wrote to its standard output.
  std::string output;
  // Exit status when it exited normally; nothing when it was killed by a signal.
  std::optional<int> exit_status;
};

// Runs `program` with `arguments` (argv[1...]) and `environment`, standard
// input and error on the null device, standard output collected, and waits
// for it. Output is read until the program exits; what processes it left
// running write afterwards is not collected. The child gets its own session, so an interactive
// shell cannot grab the controlling terminal. When it has not finished within `limit` it is killed
// together with its process group and the run counts as failed. A program name without "/" is
// looked up on the PATH of `environment`. Nothing when it could not be started, or on a time-out.
std::optional<ChildRun> run_and_collect(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        const Environment& environment,
                                        std::chrono::milliseconds limit);

// Starts `program` detached: standard streams on the null device, a session
// of its own, not waited for. A short-lived intermediate process is reaped at
// once, so no zombie is left behind and the program is reparented to init.
// Returns the system's error text when it cannot be started (missing or not
// executable), else success as soon as the program is running.
platform::Status spawn_detached(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const Environment& environment);

}  // namespace korvel::shell
