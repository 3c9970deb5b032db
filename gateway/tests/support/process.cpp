/*
 * Starts a program with fork and execv, its standard output and error both written into one pipe
 * whose read end the parent keeps. read_line splits what arrives on that pipe into lines under a
 * deadline, and wait_listening, drain and wait_exit are all built on it, so every byte read is
 * also kept in output_. The destructor kills and reaps a child still running. The free functions
 * read a process's memory and CPU figures from its /proc files and find the "nobody" user to run a
 * child as.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace korvel::test {

using Clock = std::chrono::steady_clock;

// SIGKILL followed by waitpid leaves no zombie behind.
Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool Child::spawn(const SpawnOptions& options) {
  int fds[2];
  // O_CLOEXEC keeps the pipe from leaking into other programs; the dup2 copies do not carry the
  // flag, so the child's output survives execv.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // argv is built before fork so the child allocates nothing; its pointers point into
  // options.args.
  std::vector<char*> argv;
  for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on: the parent may have threads.
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    if (options.new_session) ::setsid();
    if (options.max_file_size) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim {
        *options.max_file_size, *options.max_file_size
      };
      // Exit 126 means a limit or user switch failed and 127 means execv failed, so wait_exit can
      // tell setup failures from a missing program.
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
    }
    if (options.max_open_files) {
      struct rlimit lim {
        *options.max_open_files, *options.max_open_files
      };
      if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(126);
    }
    if (options.as) {
      // Groups are cleared and the group set before the user, because after setuid the process may
      // no longer change its groups.
      if (::setgroups(0, nullptr) != 0 || ::setgid(options.as->second) != 0 ||
          ::setuid(options.as->first) != 0)
        ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent's copy of the write end is closed above, so read sees end of output once the child
  // and its descendants close theirs.
  fd_ = fds[0];
  // When fork fails pid_ is -1 and this returns false; fd_ is still set, so the destructor closes
  // it.
  return pid_ > 0;
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Lines already buffered are returned before anything more is read.
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    if (fd_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    // A poll timeout or interruption goes back to the top, where the deadline check ends the call.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    // On end of output or error the pipe is closed, and a last line without a newline is returned
    // once before further calls return nothing.
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      if (pending_.empty()) return std::nullopt;
      std::string line = std::move(pending_);
      pending_.clear();
      return line;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    // pending_ holds only what no call has returned yet; output_ keeps everything.
    output_.append(buf, static_cast<std::size_t>(n));
  }
}

std::uint16_t Child::wait_listening(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  static const std::regex listening("^listening on .*:(\\d+)$");
  while (Clock::now() < deadline) {
    auto line =
        read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    // End of output or the deadline ends the search with 0.
    if (!line) return 0;
    std::smatch m;
    if (std::regex_search(*line, m, listening)) return static_cast<std::uint16_t>(std::stoi(m[1]));
  }
  return 0;
}

void Child::drain(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Each read gets only the time left, and end of output stops early.
    if (!read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())))
      return;
  }
}

int Child::wait_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // After reaping, up to 200 ms more of output is read so output() holds what the child wrote
      // last.
      drain(std::chrono::milliseconds(200));
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // A child killed by SIGKILL (9) gives 137.
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (Clock::now() >= deadline) return -1;
    // Keep the pipe flowing so the child never blocks on a full pipe.
    read_line(std::chrono::milliseconds(20));
  }
}

void Child::kill_now(int signal_number) {
  if (pid_ > 0) ::kill(pid_, signal_number);
}

std::optional<std::pair<uid_t, gid_t>> other_user() {
  // Only root can switch users, and a "nobody" with uid 0 would be no other user.
  if (::geteuid() != 0) return std::nullopt;
  const passwd* pw = ::getpwnam("nobody");
  if (!pw || pw->pw_uid == 0) return std::nullopt;
  return std::make_pair(pw->pw_uid, pw->pw_gid);
}

namespace {
long status_kib(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    // rfind at position 0 tests for the prefix; "VmRSS:   1234 kB" gives 1234, as stol skips the
    // spaces and stops at the next one.
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}
}  // namespace

long rss_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }
long peak_rss_kib(pid_t pid) { return status_kib(pid, "VmHWM"); }

bool reset_peak_rss(pid_t pid) {
  std::ofstream f("/proc/" + std::to_string(pid) + "/clear_refs");
  // Returns false when the file could not be opened or written.
  f << "5";
  f.flush();
  return static_cast<bool>(f);
}

double cpu_ms(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The last ')' is used because the process name inside the parentheses may itself hold spaces or
  // ')'; +2 skips ") ".
  auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
  double utime = 0, stime = 0;
  // Counting starts at 3 because the first token after the name is the state.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  // Clock ticks to milliseconds: 150 ticks at 100 ticks per second give 1500.
  return (utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace korvel::test
