// Runs the real korvel-devgateway binary as a child process: with lowered
// limits or as another user, its output read line by line with a deadline.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::test {

struct SpawnOptions {
  std::vector<std::string> args;              // args[0] is the program
  std::optional<rlim_t> max_file_size;        // RLIMIT_FSIZE (SIGXFSZ is then ignored)
  std::optional<rlim_t> max_open_files;       // RLIMIT_NOFILE
  std::optional<std::pair<uid_t, gid_t>> as;  // run as this user (needs root)
  // In a session of its own, as a service runs: the scheduler then shares
  // the cores between it and this process's session, not among all their threads.
  bool new_session = false;
};

class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts the program with standard output and error on one pipe.
  bool spawn(const SpawnOptions& options);
  bool spawn(const std::vector<std::string>& args) {
    SpawnOptions options;
    options.args = args;
    return spawn(options);
  }
  // The next line of output (without the newline); nothing on timeout or end of output.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Everything read so far.
  const std::string& output() const { return output_; }
  // Reads lines until "listening on HOST:PORT" and returns the port, or 0.
  std::uint16_t wait_listening(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the exit; the exit status, -1 on timeout, 128+N after signal N.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads (and keeps) all output up to its end or the timeout.
  void drain(std::chrono::milliseconds timeout);
  void kill_now(int signal_number);
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string pending_;
  std::string output_;
};

// The "nobody" user, when this process may switch to it (runs as root).
std::optional<std::pair<uid_t, gid_t>> other_user();

// Resident and peak resident memory of a process in KiB (-1 when unknown).
long rss_kib(pid_t pid);
long peak_rss_kib(pid_t pid);
// Resets the peak figure (Linux: clear_refs 5); false when not possible.
bool reset_peak_rss(pid_t pid);
// CPU time (user + system) a process has used, in milliseconds.
double cpu_ms(pid_t pid);

}  // namespace korvel::test
