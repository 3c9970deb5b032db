/*
 * Runs check_environment against a fake machine built for each case. Shell scripts in a temporary
 * bin directory stand for the tools, a recording login shell logs each time it is started, and
 * either a listener or a closed port plays the gateway. The cases show that a running gateway ends
 * the check with no shell run and no tool versions. Otherwise the versions are taken from the tool
 * output, for example the last line of the two-line korvel answer or the number after "Python ".
 * Whether the shell log exists tells whether the login shell ran.
 */
#include <gtest/gtest.h>

#include <memory>

#include "env_check.h"
#include "fake_programs.h"

namespace korvel::shell {
namespace {

using testing::ClosedPort;
using testing::fast_probe;
using testing::isolated_context;
using testing::Listener;
using testing::recording_shell;
using testing::TempDir;
using testing::write_script;

// What the fake machine has: each tool prints these lines when present.
struct Machine {
  std::optional<std::string> node, python3, python, korvel;
  // brew prints nothing; only whether it exists counts.
  bool brew = false;
};

struct EnvCase {
  const char* name;
  bool gateway_up;
  bool bundled;
  Machine machine;
  EnvStatus expected;
  bool runs_shell;
};

TEST(CheckEnvironment, RecordsWhatTheLoginEnvironmentHas) {
  // python3 is present and python absent, and the expected record takes the python3 version,
  // 3.12.1.
  const Machine full{"v20.11.0", "Python 3.12.1", std::nullopt, "Korvel CLI\n0.1.37", true};
  Machine python_only;
  python_only.python = "Python 3.9.6";
  const auto none = std::nullopt;
  const EnvCase cases[] = {
      {"gateway up, not bundled", true, false, full, {none, none, false, none, true, false}, false},
      {"gateway up, bundled", true, true, full, {none, none, false, none, true, true}, false},
      {"gateway down, bundled", false, true, full, {none, none, false, none, false, true}, false},
      {"everything installed",
       false,
       false,
       full,
       {"v20.11.0", "3.12.1", true, "0.1.37", false, false},
       true},
      {"only python, no brew",
       false,
       false,
       python_only,
       {none, "3.9.6", false, none, false, false},
       true},
      {"nothing installed", false, false, Machine{}, {none, none, false, none, false, false}, true},
  };

  for (const EnvCase& c : cases) {
    TempDir dir;
    auto bin = dir / "bin";
    // An absent tool gets no script, so it is missing from PATH.
    auto tool = [&](const char* name, const std::optional<std::string>& lines) {
      if (lines) write_script(bin / name, "printf '%s\\n' '" + *lines + "'");
    };
    tool("node", c.machine.node);
    tool("python3", c.machine.python3);
    tool("python", c.machine.python);
    tool("korvel", c.machine.korvel);
    if (c.machine.brew) tool("brew", "");
    // Creates bin even when no tool exists, so PATH still names a real directory.
    std::filesystem::create_directories(bin);

    // A login shell with a greeting, running the command on the fake machine's PATH.
    auto log = dir / "shell-log";
    auto shell = recording_shell(dir / "login-shell", log,
                                 "echo 'Last login: today'\nexec /bin/sh -c \"$2\"");
    SupervisorConfig config;
    config.process = isolated_context();
    config.process.environment->set("PATH", bin.string());
    config.process.environment->set("SHELL", shell.string());
    // The fallback shell is the recording shell too, so the log shows a start whichever shell is
    // chosen.
    config.process.fallback_shell = shell.string();

    // Only one of the two is created per case, and each frees its socket when the iteration ends.
    std::unique_ptr<Listener> listener;
    std::unique_ptr<ClosedPort> closed;
    if (c.gateway_up) {
      listener = std::make_unique<Listener>();
      config.probe = fast_probe(listener->port());
    } else {
      closed = std::make_unique<ClosedPort>();
      config.probe = fast_probe(closed->port());
    }

    EXPECT_EQ(to_json(check_environment(c.bundled, config)), to_json(c.expected)) << c.name;
    // The log exists only if the shell ran, since recording_shell appends a line to it each time
    // it starts.
    EXPECT_EQ(std::filesystem::exists(log), c.runs_shell) << c.name;
  }
}

}  // namespace
}  // namespace korvel::shell
