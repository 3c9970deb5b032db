/*
 * Tests for starting processes detached from this one. spawn_shell_detached runs a command through
 * the login shell. start_gateway prefers the bundled node runtime with its engine entry file, and
 * otherwise runs the korvel command. Fake shells and engines are scripts that record what they saw
 * into a file. wait_for_file polls for that file, because the child runs on its own. Each test
 * builds an isolated_context, so the real environment and fallback shell do not leak in.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "fake_programs.h"
#include "supervisor.h"

namespace korvel::shell {
namespace {

using testing::isolated_context;
using testing::TempDir;
using testing::wait_for_file;
using testing::write_file;
using testing::write_script;

// Writes its arguments (one per line) to `out` once, atomically.
std::filesystem::path argv_recorder(const std::filesystem::path& file,
                                    const std::filesystem::path& out) {
  // The script writes to a .tmp file and then renames it, so wait_for_file never reads a
  // half-written record. $0 is printed first, so the record also shows which program ran.
  return write_script(file, "printf '%s\\n' \"$0\" \"$@\" > '" + out.string() + ".tmp'\nmv '" +
                                out.string() + ".tmp' '" + out.string() + "'");
}

// True only when this process has no child left to reap: waitpid(-1, WNOHANG) fails with ECHILD
// once every child is gone.
bool no_children_left() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(SpawnShellDetached, RunsLoginShellWithIlcOrFallbackWhenShellUnset) {
  // Both recorders write the same file, so the first line of the record tells which shell was
  // chosen.
  for (bool shell_set : {true, false}) {
    TempDir dir;
    auto user = argv_recorder(dir / "user-shell", dir / "argv");
    auto fallback = argv_recorder(dir / "fallback-sh", dir / "argv");
    ProcessContext context = isolated_context();
    context.fallback_shell = fallback.string();
    if (shell_set) context.environment->set("SHELL", user.string());

    EXPECT_EQ(spawn_shell_detached("korvel service install", context), std::nullopt);
    // The expected record is the shell path, then -ilc, then the whole command as a single
    // argument.
    std::string expected =
        (shell_set ? user : fallback).string() + "\n-ilc\nkorvel service install\n";
    EXPECT_EQ(wait_for_file(dir / "argv"), expected) << "SHELL set: " << shell_set;
  }
}

TEST(SpawnShellDetached, ChildIsDetachedAndLeavesNoZombie) {
  TempDir dir;
  auto out = dir / "facts";
  // Its standard streams, then its session id.
  auto shell = write_script(dir / "shell",
                            "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                            "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                            "printf '%s\\n%s\\n' \"$fds\" \"$sid\" > '" +
                                out.string() + ".tmp'\nmv '" + out.string() + ".tmp' '" +
                                out.string() + "'");
  ProcessContext context = isolated_context();
  context.environment->set("SHELL", shell.string());

  ASSERT_EQ(spawn_shell_detached("true", context), std::nullopt);
  std::optional<std::string> facts = wait_for_file(out);
  ASSERT_TRUE(facts);
  std::string prefix = "/dev/null\n/dev/null\n/dev/null\n";
  ASSERT_EQ(facts->substr(0, prefix.size()), prefix);
  // The sixth field of /proc/<pid>/stat is the session id. A value unlike the test's own session
  // shows the child started a new one.
  EXPECT_NE(facts->substr(prefix.size()), std::to_string(::getsid(0)) + "\n");
  EXPECT_TRUE(no_children_left());
}

TEST(SpawnShellDetached, MissingOrNonExecutableShellReportsSystemError) {
  TempDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\n");
  ProcessContext context = isolated_context();
  context.environment->set("SHELL", (dir / "missing").string());
  EXPECT_EQ(spawn_shell_detached("true", context), "No such file or directory");
  context.environment->set("SHELL", (dir / "not-executable").string());
  EXPECT_EQ(spawn_shell_detached("true", context), "Permission denied");
  EXPECT_TRUE(no_children_left());
}

struct PathCase {
  const char* name;
  const char* login_shell_body;
  std::string expected_path;
};

TEST(SpawnBundledEngine, UsesLoginPathWhenReadableElseInheritedPath) {
  // The login shell may print a banner before the PATH, and only its last line with text is taken.
  // A failing shell, or one printing only blanks, leaves the inherited PATH.
  const PathCase cases[] = {
      {"login PATH read", "echo 'Welcome'\nprintf '%s' /login/bin:/usr/bin", "/login/bin:/usr/bin"},
      {"login shell fails", "exit 1", "/usr/bin:/bin"},
      {"login shell prints only blanks", "echo '   '", "/usr/bin:/bin"},
  };
  for (const PathCase& c : cases) {
    TempDir dir;
    auto log = dir / "seen";
    auto shell = write_script(dir / "login-shell", c.login_shell_body);
    auto node = write_script(dir / "res/runtime/bin/node",
                             "printf '%s\\n' \"$PATH\" \"$@\" > '" + log.string() + ".tmp'\nmv '" +
                                 log.string() + ".tmp' '" + log.string() + "'");
    auto entry = dir / "res/runtime/engine/dist/cli/index.js";
    write_file(entry, "// engine\n");
    ProcessContext context = isolated_context();
    context.environment->set("SHELL", shell.string());
    context.fallback_shell = shell.string();

    EXPECT_EQ(start_gateway(dir / "res", context), std::nullopt) << c.name;
    // The engine runs as node with the entry file, then service and install as arguments, under
    // the chosen PATH.
    EXPECT_EQ(wait_for_file(log), c.expected_path + "\n" + entry.string() + "\nservice\ninstall\n")
        << c.name;
  }
}

// Without the engine entry file, the node binary alone is not used. The korvel command goes
// through the login shell instead.
TEST(StartGateway, WithoutEntryFileFallsBackToKorvelThroughLoginShell) {
  TempDir dir;
  auto shell = argv_recorder(dir / "login-shell", dir / "argv");
  write_script(dir / "res/runtime/bin/node", "exit 0");
  ProcessContext context = isolated_context();
  context.environment->set("SHELL", shell.string());

  EXPECT_EQ(start_gateway(dir / "res", context), std::nullopt);
  EXPECT_EQ(wait_for_file(dir / "argv"), shell.string() + "\n-ilc\nkorvel service install\n");
}

TEST(StartGateway, ReportsWhyTheBundledEngineCouldNotStart) {
  TempDir dir;
  write_file(dir / "res/runtime/bin/node", "not executable");
  write_file(dir / "res/runtime/engine/dist/cli/index.js", "");
  ProcessContext context = isolated_context();
  EXPECT_EQ(start_gateway(dir / "res", context), "Permission denied");
}

}  // namespace
}  // namespace korvel::shell
