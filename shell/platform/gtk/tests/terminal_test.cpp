/*
 * Tests the terminal helpers. The command must stay a single argv entry under every emulator's
 * flag style. The candidates come in a fixed order, with TERMINAL inserted second only when it is
 * set and non-empty.
 */
#include "terminal.h"

#include <gtest/gtest.h>

namespace korvel::gtk {
namespace {

using Args = std::vector<std::string>;

TEST(Terminal, CommandStaysOneArgumentWhateverTheEmulator) {
  // Quotes, a backslash, a dollar sign and a semicolon would change meaning if the emulator split
  // the command again.
  const std::string command = R"(echo "a b" \ $HOME; rm -rf '/tmp/x')";
  const struct {
    const char* name;
    Args expected;
  } cases[] = {
      {"xterm", {"/t", "-e", "/bin/zsh", "-ilc", command}},
      {"konsole", {"/t", "-e", "/bin/zsh", "-ilc", command}},
      {"gnome-terminal.wrapper", {"/t", "--", "/bin/zsh", "-ilc", command}},
      {"gnome-terminal", {"/t", "--", "/bin/zsh", "-ilc", command}},
      {"xfce4-terminal.wrapper", {"/t", "-x", "/bin/zsh", "-ilc", command}},
      {"kitty", {"/t", "/bin/zsh", "-ilc", command}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_argv("/t", c.name, "/bin/zsh", command), c.expected) << c.name;
  }
}

TEST(Terminal, CandidatesInOrder) {
  EXPECT_EQ(terminal_candidates(nullptr),
            (Args{"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"}));
  EXPECT_EQ(terminal_candidates(""),
            (Args{"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"}));
  EXPECT_EQ(terminal_candidates("alacritty"),
            (Args{"x-terminal-emulator", "alacritty", "gnome-terminal", "konsole", "xterm"}));
}

}  // namespace
}  // namespace korvel::gtk
