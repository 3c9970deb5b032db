/*
 * Starts child programs in two ways. start_on_pty opens a pseudo-terminal pair in the parent,
 * sizes it, and builds argv and the environment before fork. The child then becomes a session
 * leader with the terminal side as its controlling terminal and standard streams, and execs; the
 * caller keeps the pid and the master descriptor. run_program spawns a program on pipes, polls
 * both outputs until they close or a deadline passes, then reaps the child. Both use
 * merged_environment, and quote_command turns an argument vector back into one shell line.
 */
#include "runner/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <utility>

extern char** environ;

namespace korvel::runner {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The pointers refer into the strings of `items`, so those strings must outlive the result and
// stay unmodified; the trailing null is the terminator that execve and posix_spawnp expect.
std::vector<char*> pointers(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Keeps each name at its first position and lets later values win. For example, environ PATH=/bin,
// HOME=/h plus extra {HOME,/x},{A,1} gives PATH=/bin, HOME=/x, A=1. Entries without '=' are
// dropped.
std::vector<std::string> merged_environment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string name = entry.substr(0, eq);
    if (!vars.count(name)) order.push_back(name);
    vars[name] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : extra) {
    if (!vars.count(name)) order.push_back(name);
    vars[name] = value;
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const auto& name : order) out.push_back(name + "=" + vars[name]);
  return out;
}

// Owns one descriptor and closes it on destruction or reset, so every early return below closes
// what was opened; release() hands it over without closing.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace

PtyChild start_on_pty(const PtyStart& start, std::string& error) {
  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0) {
    error = errno_text("cannot open a pseudo-terminal");
    return {};
  }
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    error = errno_text("cannot prepare the pseudo-terminal");
    return {};
  }
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) {
    error = errno_text("cannot name the pseudo-terminal");
    return {};
  }
  // Opened in the parent so a failure is reported through `error`. O_NOCTTY keeps the gateway from
  // taking it as its own controlling terminal; the child claims it after setsid.
  Fd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) {
    error = errno_text("cannot open the terminal side");
    return {};
  }
  // Set before the child starts, so its first size query already sees the requested size; a
  // failure here is not treated as fatal.
  set_pty_size(master.get(), start.cols, start.rows);

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> argv_text{start.program};
  argv_text.insert(argv_text.end(), start.args.begin(), start.args.end());
  std::vector<std::string> env_text = merged_environment(start.env);
  auto argv = pointers(argv_text);
  auto envp = pointers(env_text);
  const std::string cwd = start.cwd.string();
  // Prepared before fork, because the child may only use write() on static data; the `- 1` in the
  // writes below leaves out the terminating NUL.
  static const char kChdirFailed[] = "cannot enter the working folder\r\n";
  static const char kExecFailed[] = "cannot start the agent program\r\n";

  // The gateway's signal handlers write into its own self-pipe, which the
  // child shares until it closes its descriptors: a stop signal landing in
  // that window would reach the gateway instead. Every signal stays blocked
  // across fork; the child puts every handler back to the default before it
  // unblocks, so a signal sent meanwhile waits and then acts on the child.
  sigset_t all_signals;
  sigset_t previous;
  sigfillset(&all_signals);
  ::pthread_sigmask(SIG_SETMASK, &all_signals, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Calls for signals whose action cannot be changed fail, and those failures are ignored; only
    // after this loop is the mask cleared.
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    ::ioctl(slave.get(), TIOCSCTTY, 0);
    ::dup2(slave.get(), 0);
    ::dup2(slave.get(), 1);
    ::dup2(slave.get(), 2);
    ::close_range(3, ~0U, 0);
    // Runs after stdio points at the terminal, so the message reaches whoever reads the master;
    // exit status 127 marks a start failure, as after execve.
    if (::chdir(cwd.c_str()) != 0) {
      [[maybe_unused]] auto n = ::write(2, kChdirFailed, sizeof kChdirFailed - 1);
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    // Reached only when execve returned, that is, it failed.
    [[maybe_unused]] auto n = ::write(2, kExecFailed, sizeof kExecFailed - 1);
    ::_exit(127);
  }
  // Saved at once because restoring the signal mask may change errno before the failure is
  // reported.
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) {
    errno = fork_errno;
    error = errno_text("cannot start a process");
    return {};
  }
  // The master leaves its Fd for the caller; the parent's copy of the terminal side is closed by
  // its Fd when this returns, leaving only the child holding it.
  PtyChild child;
  child.pid = pid;
  child.master = master.release();
  return child;
}

bool set_pty_size(int master, unsigned short cols, unsigned short rows) {
  struct winsize ws {};
  ws.ws_col = cols;
  ws.ws_row = rows;
  return ::ioctl(master, TIOCSWINSZ, &ws) == 0;
}

// exit_code stays -1 when a pipe cannot be made, the spawn fails, the deadline passes or the child
// dies from a signal.
RunResult run_program(const std::vector<std::string>& argv_in, const std::filesystem::path& cwd,
                      std::chrono::milliseconds timeout) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  const std::string dir = cwd.string();
  // An empty `cwd` leaves the child in the gateway's own working folder.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  // The child starts with nothing blocked and SIGPIPE at its default action, whatever mask or
  // ignore settings the gateway has.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_text = argv_in;
  // Stops git from prompting for credentials; with standard input on the null device, such a
  // prompt would fail anyway.
  std::vector<std::string> env_text = merged_environment({{"GIT_TERMINAL_PROMPT", "0"}});
  auto argv = pointers(argv_text);
  auto envp = pointers(env_text);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's write ends must close, or the reads below would never see end-of-file after the
  // child exits.
  out_write.reset();
  err_write.reset();
  // posix_spawnp returns the error number rather than setting errno.
  if (rc != 0) {
    result.err = std::string("cannot run ") + argv_in.front() + ": " + std::strerror(rc);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  // A closed pipe's Fd holds -1, and poll skips negative descriptors, so the loop ends once both
  // pipes have reached end-of-file or failed. When time runs out the child is killed and reaped
  // below, and any unread output is dropped.
  while (out_read.get() >= 0 || err_read.get() >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
    const int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also lead to a read, whose 0 or error result closes that pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        (i == 0 ? out_read : err_read).reset();
      }
    }
  }
  int status = 0;
  // Always reaped, also after SIGKILL, so no zombie is left.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A normal exit is reported only within the deadline; death by a signal or a timeout leaves -1.
  if (!timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Words made only of the listed characters stay bare; anything else, including an empty word, is
// single-quoted with each ' written as '\''. For example, it's becomes 'it'\''s' and an empty word
// becomes ''.
std::string quote_command(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& arg : argv) {
    if (!out.empty()) out += ' ';
    const bool plain = !arg.empty() && arg.find_first_not_of(
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789-_./=:,+@%") == std::string::npos;
    if (plain) {
      out += arg;
      continue;
    }
    out += '\'';
    for (char c : arg) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace korvel::runner
