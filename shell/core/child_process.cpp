#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

namespace korvel::shell {
namespace {

using Clock = std::chrono::steady_clock;

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string error_text(int error) { return std::generic_category().message(error); }

// Keeps every descriptor we hand to a child above stderr, so the dup2() calls
// that set up the child's 0, 1 and 2 can never clobber one another.
Fd above_stderr(int fd) {
  if (fd < 0 || fd > 2) return Fd(fd);
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return Fd(moved);
}

struct Pipe {
  Fd read;
  Fd write;
};

std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Pipe pipe{above_stderr(fds[0]), above_stderr(fds[1])};
  if (!pipe.read.valid() || !pipe.write.valid()) return std::nullopt;
  return pipe;
}

Fd open_null() { return above_stderr(::open("/dev/null", O_RDWR | O_CLOEXEC)); }

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Everything execve() needs, built before fork() so the child only makes
// async-signal-safe calls.
struct ExecPlan {
  std::string path;
  std::vector<std::string> argument_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Resolves the program like execvp() does, but on the child's PATH.
std::optional<std::string> locate(const std::string& program, const Environment& environment,
                                  int& error) {
  if (program.empty()) {
    error = ENOENT;
    return std::nullopt;
  }
  if (program.find('/') != std::string::npos) return program;
  std::string search = environment.get("PATH").value_or("/bin:/usr/bin");
  std::size_t start = 0;
  while (true) {
    std::size_t colon = search.find(':', start);
    std::string dir = search.substr(start, colon - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  error = ENOENT;
  return std::nullopt;
}

std::optional<ExecPlan> make_plan(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const Environment& environment, int& error) {
  std::optional<std::string> path = locate(program, environment, error);
  if (!path) return std::nullopt;
  ExecPlan plan;
  plan.path = *path;
  plan.argument_storage.reserve(arguments.size() + 1);
  plan.argument_storage.push_back(program);
  plan.argument_storage.insert(plan.argument_storage.end(), arguments.begin(), arguments.end());
  for (std::string& argument : plan.argument_storage) plan.argv.push_back(argument.data());
  plan.argv.push_back(nullptr);
  for (const std::string& entry : environment.entries()) {
    plan.envp.push_back(const_cast<char*>(entry.c_str()));
  }
  plan.envp.push_back(nullptr);
  return plan;
}

// Runs in the forked child: async-signal-safe calls only.
[[noreturn]] void exec_child(const ExecPlan& plan, int in, int out, int err, int report) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) {
      sigaction(signal_number, &defaults, nullptr);
    }
  }
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
    int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
  }
  // Nothing of the parent's leaks into the program, except the report pipe,
  // which closes itself on exec.
  if (report > 3) ::close_range(3, static_cast<unsigned>(report - 1), 0);
  ::close_range(static_cast<unsigned>(report + 1), ~0U, 0);
  ::execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
  int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// Reads the child's exec report: an errno value when exec failed, nothing
// (end of file) when the program is running.
std::optional<int> read_report(const Fd& report) {
  int error = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&error);
  while (got < sizeof error) {
    ssize_t n = ::read(report.get(), bytes + got, sizeof error - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == sizeof error) return error;
  return std::nullopt;
}

std::optional<int> wait_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);  // the child leads its own process group
  ::kill(pid, SIGKILL);
  wait_blocking(pid);
}

}  // namespace

std::optional<ChildRun> run_and_collect(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        const Environment& environment,
                                        std::chrono::milliseconds limit) {
  int error = 0;
  std::optional<ExecPlan> plan = make_plan(program, arguments, environment, error);
  if (!plan) return std::nullopt;
  Fd null = open_null();
  std::optional<Pipe> output = make_pipe();
  std::optional<Pipe> report = make_pipe();
  if (!null.valid() || !output || !report) return std::nullopt;

  const Clock::time_point deadline = Clock::now() + limit;
  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::setsid();
    exec_child(*plan, null.get(), output->write.get(), null.get(), report->write.get());
  }
  output->write.reset();
  report->write.reset();
  if (read_report(report->read)) {
    wait_blocking(pid);
    return std::nullopt;
  }

  // Read until the program closes its output or exits, whichever comes first:
  // a background job started by a login profile may keep the pipe open long
  // after the shell itself is gone.
  ChildRun run;
  // Readable once the child has exited (through syscall(): the glibc wrapper
  // is not declared for C++ in every version).
  Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  bool end_of_output = false;
  bool child_gone = false;
  char buffer[4096];
  while (!end_of_output && !child_gone) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid);
      return std::nullopt;
    }
    pollfd watched[2] = {{output->read.get(), POLLIN, 0}, {exited.get(), POLLIN, 0}};
    int ready = ::poll(watched, exited.valid() ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      kill_and_reap(pid);
      return std::nullopt;
    }
    if (watched[0].revents != 0) {
      ssize_t n = ::read(output->read.get(), buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        end_of_output = true;
      } else {
        run.output.append(buffer, static_cast<std::size_t>(n));
      }
    } else if (exited.valid() && watched[1].revents != 0) {
      child_gone = true;
    }
  }
  if (child_gone) {
    // Take what the program wrote before it exited; later writes by
    // processes it left behind are not part of its output.
    ::fcntl(output->read.get(), F_SETFL, O_NONBLOCK);
    while (true) {
      ssize_t n = ::read(output->read.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // The program has closed its output and normally exits right after.
  int status = 0;
  while (true) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) {
      kill_and_reap(pid);
      return std::nullopt;
    }
    if (exited.valid()) {
      pollfd watched{exited.get(), POLLIN, 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 1)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

platform::Status spawn_detached(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const Environment& environment) {
  int error = 0;
  std::optional<ExecPlan> plan = make_plan(program, arguments, environment, error);
  if (!plan) return error_text(error);
  Fd null = open_null();
  if (!null.valid()) return error_text(errno);
  std::optional<Pipe> report = make_pipe();
  if (!report) return error_text(errno);

  pid_t pid = ::fork();
  if (pid < 0) return error_text(errno);
  if (pid == 0) {
    // Intermediate: new session, start the program, leave at once so the
    // program is adopted by init and reaped there.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      exec_child(*plan, null.get(), null.get(), null.get(), report->write.get());
    }
    if (grandchild < 0) {
      int fork_error = errno;
      (void)!::write(report->write.get(), &fork_error, sizeof fork_error);
      ::_exit(1);
    }
    ::_exit(0);
  }
  report->write.reset();
  wait_blocking(pid);
  if (std::optional<int> exec_error = read_report(report->read)) return error_text(*exec_error);
  return std::nullopt;
}

}  // namespace korvel::shell
