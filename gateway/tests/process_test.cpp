// The real binary: start-up line, free port, token file, clean stop on SIGTERM.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// Owns a spawned gateway and the read end of its output pipe. If the pid is still positive at
// scope exit, for example after a failed ASSERT, the destructor kills and reaps it so no server
// outlives the test. Tests set pid to -1 once they have reaped the child themselves, so the
// destructor never signals a pid that may have been reused.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out) fclose(out);
  }
};

// Starts the binary with its standard output on a pipe.
bool spawn(Child& child, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // In the child (pid 0), standard output becomes the pipe's write end and both original
  // descriptors are closed. argv must end in nullptr, and execv takes args[0] as the binary's
  // path.
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit keeps the forked copy from going on to run the test
    // process's own code.
    _exit(127);
  }
  // The parent must drop its write end, or fgets would never see end of file after the child
  // exits.
  close(fds[1]);
  child.out = fdopen(fds[0], "r");
  return child.pid > 0 && child.out;
}

// Returns one line of at most 1023 bytes, newline included, or an empty string on end of file or
// error.
std::string read_line(FILE* f) {
  char buf[1024];
  if (!fgets(buf, sizeof buf, f)) return {};
  return buf;
}

TEST(ProcessTest, StartsOnAFreePortAndStopsOnSigterm) {
  TempDir dir;
  Child child;
  ASSERT_TRUE(spawn(child, {KORVEL_DEVGATEWAY_BINARY, "--port", "0", "--data-dir",
                            (dir.path() / "data").string(), "--agent-delay-ms", "0"}));
  std::string address_line;
  std::uint16_t port = 0;
  // With --port 0 the port is known only from the "listening on" line. At most 20 lines are read.
  // Because the loop stops once the port is found, the address line is caught only if it comes
  // before or on that line.
  for (int i = 0; i < 20 && port == 0; ++i) {
    std::string line = read_line(child.out);
    if (line.empty()) break;
    std::smatch m;
    if (line.rfind("Korvel gateway on", 0) == 0) address_line = line;
    if (std::regex_search(line, m, std::regex("^listening on 127\\.0\\.0\\.1:(\\d+)"))) {
      port = static_cast<std::uint16_t>(std::stoi(m[1]));
    }
  }
  ASSERT_NE(port, 0);

  // The generated token sits in the data dir, readable by the owner only, and
  // the printed address carries it.
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "data/token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string token;
  std::ifstream(dir.path() / "data/token") >> token;
  EXPECT_EQ(token.size(), 48u);
  EXPECT_NE(address_line.find(":" + std::to_string(port) + "/?token=" + token), std::string::npos);

  EXPECT_EQ(http_call(port, {"GET", "/health", {}, ""}).json()["ok"], true);
  EXPECT_EQ(http_call(port, {"GET", "/api/threads", {{"x-korvel-local-token", token}}, ""}).status,
            200);

  // pid is cleared after the reap so the destructor does not SIGKILL it again.
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  child.pid = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessTest, RejectsUnknownOptions) {
  Child child;
  ASSERT_TRUE(spawn(child, {KORVEL_DEVGATEWAY_BINARY, "--no-such-option"}));
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  child.pid = -1;
  // Only the exit code is checked here; 2 is what the binary returns for an unknown option.
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace korvel::test
