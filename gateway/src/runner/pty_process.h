// Starting a program as the session leader of a new pseudo-terminal, and
// small helpers to run a program to completion (git) without a shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::runner {

struct PtyChild {
  pid_t pid = -1;
  int master = -1;  // close-on-exec; the caller owns it
};

struct PtyStart {
  std::string program;            // absolute path, run without a shell
  std::vector<std::string> args;  // argv[1..]
  std::filesystem::path cwd;
  // Added to (or replacing in) the gateway's own environment.
  std::vector<std::pair<std::string, std::string>> env;
  unsigned short cols = 120;
  unsigned short rows = 32;
};

// Opens a pseudo-terminal and starts the program on it: its own session and
// process group, the terminal as its controlling terminal and standard
// streams, every other descriptor closed. Nothing started when `error` is set.
PtyChild start_on_pty(const PtyStart& start, std::string& error);

// Sets the terminal size; the child's process group gets SIGWINCH.
bool set_pty_size(int master, unsigned short cols, unsigned short rows);

struct RunResult {
  int exit_code = -1;  // -1: did not start, was killed, or timed out
  std::string out;
  std::string err;
};

// Runs a program (argv[0] looked up in PATH) with standard input on the null
// device, collecting both outputs; killed after `timeout`. Blocks.
RunResult run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The argument vector as one line a shell would read back the same way.
std::string quote_command(const std::vector<std::string>& argv);

}  // namespace korvel::runner
