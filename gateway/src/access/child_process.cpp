/*
 * Runs external programs for the gateway in two ways: run_program starts one, collects its
 * standard output and error up to kMaxOutput each, and waits for it within one deadline, while
 * HeldChild starts one that keeps running until it is stopped. Both look the program up with
 * find_program, which searches only absolute PATH entries, and both start it through SpawnSetup.
 * SpawnSetup puts each child in a process group of its own, with default signal handling, and
 * passes on only descriptors 0 to 2. Because the child leads its own group, a time-out or stop
 * signals the negative pid, which reaches the program's own children too.
 */
#include "access/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// posix_spawn is given the gateway's own environment for every child.
extern char** environ;

namespace korvel::access {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, where -1 means none, and closes it on reset or destruction. It cannot be
// copied, so only one owner ever closes a given descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Requires a regular file as well as execute permission; a directory passes the access check but
// fails S_ISREG.
bool executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Spawn attributes shared by every child: a process group of its own (so a
// time-out ends its children too), default signal handling and no blocked
// signals, whatever the gateway set for itself.
class SpawnSetup {
 public:
  // Setting pgroup to 0 makes the child's group id equal to its own pid. The flags must name each
  // attribute, or posix_spawn ignores the mask, the defaults and the group.
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // dup2 copies lose close-on-exec, so only 0 to 2 survive into the child even though the pipes
  // were made with O_CLOEXEC. The same descriptor may be given for all three.
  void stdio(int in, int out, int err) {
    posix_spawn_file_actions_adddup2(&actions_, in, 0);
    posix_spawn_file_actions_adddup2(&actions_, out, 1);
    posix_spawn_file_actions_adddup2(&actions_, err, 2);
    // Nothing else of the gateway (listening sockets, the database) goes
    // to the child: a child outliving a restart must not hold the port.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }

  // The child's pid, or the error text.
  std::optional<std::string> spawn(const std::string& path, const std::vector<std::string>& argv,
                                   pid_t& pid) {
    // args points into the strings in argv, which must outlive the call. posix_spawn returns an
    // error number rather than setting errno.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(&pid, path.c_str(), &actions_, &attr_, args.data(), environ);
    if (rc != 0) return "cannot start " + argv[0] + ": " + std::strerror(rc);
    return std::nullopt;
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// Retries when interrupted. ended is true only when waitpid reports this pid, and it reaps the
// child. The result is -1 both while the child still runs under WNOHANG and when it died by a
// signal; exit(3) gives 3.
int wait_status(pid_t pid, int options, bool& ended) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, options);
  } while (r < 0 && errno == EINTR);
  ended = r == pid;
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A name containing a slash, relative ones included, is checked as given. Otherwise PATH is split
// on ':', and only entries that start with '/' are tried. When PATH is unset, /usr/bin:/bin is
// used.
std::optional<std::string> find_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (executable_file(name)) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The <= lets a trailing empty entry be visited, so "/usr/bin::bin" checks /usr/bin and skips
  // both "" and "bin".
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // An empty entry means the current folder: never searched here.
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = dir + "/" + name;
      if (executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  RunResult result;
  if (argv.empty()) {
    result.error = "no program given";
    return result;
  }
  auto path = find_program(argv[0]);
  if (!path) {
    result.error = argv[0] + " was not found";
    return result;
  }
  int out_pipe[2], err_pipe[2];
  // On every early return, the Fd owners close whatever has been opened so far.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);
  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_in.get() < 0) {
    result.error = std::string("cannot open /dev/null: ") + std::strerror(errno);
    return result;
  }
  SpawnSetup setup;
  setup.stdio(null_in.get(), out_write.get(), err_write.get());
  pid_t pid = -1;
  if (auto error = setup.spawn(*path, argv, pid)) {
    result.error = *error;
    return result;
  }
  // started stays true even if the program later times out.
  result.started = true;
  // The parent's write ends must be closed, or read would never return 0 once the child closes its
  // own.
  out_write.reset();
  err_write.reset();
  null_in.reset();

  // One deadline covers both reading and waiting.
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    // poll skips entries whose fd is negative, so closed pipes drop out of the set.
    int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        // Output beyond kMaxOutput is still read and then dropped, so the child never blocks on a
        // full pipe. With 100 bytes of room and 4096 bytes read, 100 are kept.
        std::size_t room = kMaxOutput - std::min(kMaxOutput, sinks[i]->size());
        sinks[i]->append(buf, std::min(room, static_cast<std::size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  bool ended = false;
  if (!result.timed_out) {
    // Both pipes closed: the program is ending; wait for it within the time left.
    while (!ended && Clock::now() < deadline) {
      result.exit_code = wait_status(pid, WNOHANG, ended);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.timed_out = !ended;
  }
  // Reached after a time-out in either reading or waiting. SIGKILL goes to the whole group, and
  // the blocking wait reaps the child.
  if (!ended) {
    ::kill(-pid, SIGKILL);
    wait_status(pid, 0, ended);
    result.exit_code = -1;
    result.error = argv[0] + " did not finish in time";
  }
  return result;
}

HeldChild::~HeldChild() { stop(); }

// Any previous child is stopped first, so an instance holds at most one. A single /dev/null
// descriptor opened read-write serves as stdin, stdout and stderr. A child that ends within
// `settle` is reaped and reported as a failure, with code -1 if it was killed by a signal; a
// settle of 0 accepts it at once.
std::optional<std::string> HeldChild::start(const std::vector<std::string>& argv,
                                            std::chrono::milliseconds settle) {
  stop();
  if (argv.empty()) return std::string("no program given");
  auto path = find_program(argv[0]);
  if (!path) return argv[0] + " was not found";
  Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_fd.get() < 0) return std::string("cannot open /dev/null: ") + std::strerror(errno);
  SpawnSetup setup;
  setup.stdio(null_fd.get(), null_fd.get(), null_fd.get());
  pid_t pid = -1;
  if (auto error = setup.spawn(*path, argv, pid)) return error;
  const auto until = Clock::now() + settle;
  while (Clock::now() < until) {
    bool ended = false;
    int code = wait_status(pid, WNOHANG, ended);
    if (ended) return argv[0] + " ended at once (exit code " + std::to_string(code) + ")";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = pid;
  return std::nullopt;
}

// Reaps the child if it has ended and forgets its pid, so later calls return false without calling
// waitpid.
bool HeldChild::running() {
  if (pid_ < 0) return false;
  bool ended = false;
  wait_status(pid_, WNOHANG, ended);
  if (ended) pid_ = -1;
  return pid_ >= 0;
}

// SIGTERM goes to the group, followed by up to 100 checks 10 ms apart (about one second), and then
// SIGKILL with a blocking wait.
void HeldChild::stop() {
  if (pid_ < 0) return;
  ::kill(-pid_, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    wait_status(pid_, WNOHANG, ended);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(-pid_, SIGKILL);
    wait_status(pid_, 0, ended);
  }
  pid_ = -1;
}

}  // namespace korvel::access
