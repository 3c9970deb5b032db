/*
 * Runs run_capture and shell_capture against small shell scripts written into a temporary
 * directory. The tests check which output line is kept and when the result is nothing. They check
 * that exactly two arguments and the caller's environment reach the child. They check that a hung
 * or backgrounded child cannot stall a capture past its limit. They also check the order in which
 * the login shell and the fallback shell are tried.
 */
#include <gtest/gtest.h>

#include "fake_programs.h"
#include "supervisor.h"

namespace korvel::shell {
namespace {

using testing::isolated_context;
using testing::read_file;
using testing::recording_shell;
using testing::TempDir;
using testing::write_script;

struct CaptureCase {
  const char* name;
  const char* body;
  // Nothing means the run must be rejected as a whole.
  std::optional<std::string> expected;
};

TEST(RunCapture, TakesLastNonBlankLineOfSuccessfulValidOutput) {
  // Standard error, the exit status and invalid UTF-8 anywhere in standard output decide the
  // outcome as much as the last line does.
  const CaptureCase cases[] = {
      {"banner then output", "echo 'Welcome back!'\necho v20.11.0", "v20.11.0"},
      {"trailing blank lines", "printf '  3.12.1  \\n\\n   \\n'", "3.12.1"},
      {"carriage returns", "printf 'banner\\r\\nv1.2\\r\\n'", "v1.2"},
      {"no final newline", "printf 'a\\nb'", "b"},
      {"non-ASCII text", "printf 'バージョン 1\\n'", "バージョン 1"},
      {"stderr is not output", "echo out\necho noise >&2", "out"},
      {"invalid UTF-8", "printf 'ok\\n\\377\\n'", std::nullopt},
      {"invalid UTF-8 before a good line", "printf '\\300\\257\\nok\\n'", std::nullopt},
      {"non-zero exit", "echo v1\nexit 3", std::nullopt},
      {"killed by a signal", "echo v1\nkill -9 $$", std::nullopt},
      {"only blank lines", "printf '\\n  \\n\\t\\r\\n'", std::nullopt},
      {"no output", "exit 0", std::nullopt},
  };
  TempDir dir;
  for (const CaptureCase& c : cases) {
    auto program = write_script(dir / "fake", c.body);
    // The two arguments mimic a shell call; these scripts ignore them.
    EXPECT_EQ(run_capture(program.string(), "-ilc", "ignored", isolated_context()), c.expected)
        << c.name;
  }
}

TEST(RunCapture, PassesExactlyTwoArgumentsAndTheGivenEnvironment) {
  TempDir dir;
  // Prints the argument count, both arguments and MARK, so any splitting or requoting of the
  // second argument would change the line.
  auto program =
      write_script(dir / "fake", "printf '%s|%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" \"$MARK\"");
  ProcessContext context = isolated_context();
  context.environment->set("MARK", "set by caller");
  // The quotes, the backslash and $HOME come back verbatim, so the argument reaches the child
  // unchanged rather than being reinterpreted by a shell.
  EXPECT_EQ(run_capture(program.string(), "-lc", "say \"hi\" \\ $HOME", context),
            "2|-lc|say \"hi\" \\ $HOME|set by caller");
}

TEST(RunCapture, MissingProgramGivesNothing) {
  // Both an absolute path that does not exist and a bare name that is nowhere to be found give
  // nothing.
  EXPECT_EQ(run_capture("/nonexistent/program", "-lc", "x", isolated_context()), std::nullopt);
  EXPECT_EQ(run_capture("no-such-program-anywhere", "-lc", "x", isolated_context()), std::nullopt);
}

TEST(RunCapture, HungShellIsKilledAtTheLimit) {
  TempDir dir;
  // A valid line is printed before the hang, so the expected nothing shows the run was cut off
  // rather than read.
  auto program = write_script(dir / "fake", "echo partial\nsleep 30");
  ProcessContext context = isolated_context();
  context.capture_limit = std::chrono::milliseconds(200);
  EXPECT_EQ(run_capture(program.string(), "-ilc", "x", context), std::nullopt);
}

TEST(RunCapture, BackgroundJobHoldingOutputDoesNotDelayTheResult) {
  // The shell exits at once but leaves a job that keeps stdout open far
  // beyond the limit; the capture must end with the shell, not with the job.
  TempDir dir;
  auto program = write_script(dir / "fake", "sleep 60 &\necho v9");
  ProcessContext context = isolated_context();
  context.capture_limit = std::chrono::seconds(10);
  // With a 10 s limit and a 60 s background job, getting "v9" shows the capture ended when the
  // shell exited.
  EXPECT_EQ(run_capture(program.string(), "-ilc", "x", context), "v9");
}

struct ShellCase {
  const char* name;
  bool shell_set;
  const char* shell_body;  // what the SHELL program does after recording
  std::string expected_log;
  std::optional<std::string> expected;
};

TEST(ShellCapture, UsesInteractiveLoginShellThenFallsBackToShLc) {
  TempDir dir;
  const std::string user = (dir / "user-shell").string();
  const std::string fallback = (dir / "fallback-sh").string();
  // The user's shell is run with -ilc and the fallback with -lc. The fallback runs only when the
  // first shell gave nothing, whether it failed or printed nothing.
  const ShellCase cases[] = {
      {"SHELL answers", true, "echo from-user", user + " -ilc CMD\n", "from-user"},
      {"SHELL fails", true, "exit 1", user + " -ilc CMD\n" + fallback + " -lc CMD\n",
       "from-fallback"},
      {"SHELL prints nothing", true, "exit 0", user + " -ilc CMD\n" + fallback + " -lc CMD\n",
       "from-fallback"},
      {"SHELL unset", false, "echo from-user", fallback + " -lc CMD\n", "from-fallback"},
  };
  for (const ShellCase& c : cases) {
    auto log = dir / "log";
    // Removed on each pass so the log holds only the current case's calls.
    std::filesystem::remove(log);
    recording_shell(user, log, c.shell_body);
    // The fallback always answers, so a nothing result would mean it was never tried.
    recording_shell(fallback, log, "echo from-fallback");
    ProcessContext context = isolated_context();
    context.fallback_shell = fallback;
    if (c.shell_set) context.environment->set("SHELL", user);
    EXPECT_EQ(shell_capture("CMD", context), c.expected) << c.name;
    EXPECT_EQ(read_file(log), c.expected_log) << c.name;
  }

  // An empty SHELL is treated as unset rather than run as a program named "".
  ProcessContext context = isolated_context();
  context.fallback_shell = fallback;
  context.environment->set("SHELL", "");
  EXPECT_EQ(shell_capture("CMD", context), "from-fallback");
}

}  // namespace
}  // namespace korvel::shell
