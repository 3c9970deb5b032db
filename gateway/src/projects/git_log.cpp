/*
 * Runs git log in a child process with a pipe on its standard output, reads that pipe under a
 * deadline and a size cap, then reaps the child and parses the records. The child gets a copy of
 * the environment with every GIT_ variable removed and three added. Its stdin and stderr go to
 * /dev/null, and the pipe's write end is its stdout. Fd closes the pipe ends on every return path.
 */
#include "projects/git_log.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace korvel::projects {

namespace {

constexpr std::size_t kMaxOutput = 512 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

std::vector<Commit> parse_git_log(const std::string& output, std::size_t max) {
  std::vector<Commit> out;
  std::size_t pos = 0;
  while (pos < output.size() && out.size() < max) {
    std::size_t end = output.find('\x1e', pos);
    if (end == std::string::npos) break;  // a cut-off last record is dropped
    std::string record = output.substr(pos, end - pos);
    pos = end + 1;
    // git writes a newline after each record's terminator, so that newline leads the next record
    // and is stripped here.
    while (!record.empty() && (record.front() == '\n' || record.front() == '\r'))
      record.erase(0, 1);
    const auto a = record.find('\x1f');
    // The subject sits between the first and the last separator, whatever it holds.
    const auto b = record.rfind('\x1f');
    // Records with fewer than two separators are skipped.
    if (a == std::string::npos || b == a) continue;
    Commit c{record.substr(0, a), record.substr(a + 1, b - a - 1), record.substr(b + 1)};
    if (c.hash.size() < 7) continue;
    out.push_back(std::move(c));
  }
  return out;
}

GitLog read_git_log(const std::filesystem::path& folder, std::size_t max,
                    std::chrono::milliseconds timeout) {
  GitLog log;
  if (max == 0) return log;
  int fds[2];
  // O_CLOEXEC keeps both ends out of the child; only the dup2 onto fd 1 gives it the write end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return log;
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);

  const std::string dir = folder.string();
  const std::string count = std::to_string(max);
  std::vector<std::string> args = {"git",
                                   "--no-pager",
                                   "-C",
                                   dir,
                                   "log",
                                   "-n",
                                   count,
                                   "--no-color",
                                   "--no-show-signature",
                                   "--format=%H%x1f%s%x1f%cI%x1e"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Only the folder's own repository counts: git must not find one that
  // merely contains the folder (a home folder kept in git, say).
  const std::string parent = folder.parent_path().string();
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    if (kv.rfind("GIT_", 0) == 0) continue;  // no outside GIT_DIR and the like
    env_text.emplace_back(kv);
  }
  // With the parent as ceiling, git stops searching above the folder but still checks the folder
  // itself; the other two settings turn off credential prompts and optional lock files.
  env_text.push_back("GIT_CEILING_DIRECTORIES=" + parent);
  env_text.push_back("GIT_TERMINAL_PROMPT=0");
  env_text.push_back("GIT_OPTIONAL_LOCKS=0");
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed here, or the read below would never see end of file and
  // every call would run to the deadline.
  write_end.reset();
  if (spawned != 0) return log;

  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  char buf[8192];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{read_end.get(), POLLIN, 0};
    // The wait shrinks on each pass, so the whole read stays within timeout; a poll error other
    // than EINTR stops reading without counting as a timeout.
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
    // Stopping here closes the pipe below, and git's next write then ends it with SIGPIPE.
    if (output.size() > kMaxOutput) break;  // the records read so far are enough
  }
  read_end.reset();
  int status = 0;
  if (timed_out) ::kill(pid, SIGKILL);
  // The child is always reaped, and is killed first on timeout, so no zombie is left.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return log;
  const bool exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // A cut-off read makes git end by SIGPIPE; its records are still good.
  if (!exited_ok && output.size() <= kMaxOutput) return log;
  log.repository = true;
  log.commits = parse_git_log(output, max);
  return log;
}

}  // namespace korvel::projects
