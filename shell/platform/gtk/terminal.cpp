/*
 * Finds a terminal emulator and starts it, detached, running the user's shell on one command.
 * terminal_candidates gives the search order. open_terminal_with takes the first candidate found
 * in PATH, resolves its real file name and asks terminal_argv for the emulator's flags, then
 * spawns it. Only the first candidate found is started: if that spawn fails, its error is returned
 * and the later candidates are not tried.
 */
#include "terminal.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace korvel::gtk {

std::vector<std::string> terminal_candidates(const char* terminal_variable) {
  std::vector<std::string> out{"x-terminal-emulator"};
  // A null or empty TERMINAL adds nothing, so the list then has four entries.
  if (terminal_variable != nullptr && *terminal_variable != '\0')
    out.emplace_back(terminal_variable);
  out.insert(out.end(), {"gnome-terminal", "konsole", "xterm"});
  return out;
}

std::vector<std::string> terminal_argv(const std::string& terminal, std::string_view name,
                                       const std::string& shell, const std::string& command) {
  std::vector<std::string> argv{terminal};
  // Matches by prefix, so a resolved name like "gnome-terminal.wrapper" gets the same flag as
  // "gnome-terminal".
  auto is = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
  if (is("gnome-terminal") || is("kgx") || is("ptyxis")) {
    argv.emplace_back("--");
  } else if (is("xfce4-terminal") || is("mate-terminal") || is("terminator") || is("tilix")) {
    // Their -e takes one string that they split again; -x takes the rest as argv.
    argv.emplace_back("-x");
  } else if (!is("kitty")) {
    // Every other emulator, xterm and konsole included, gets -e. Kitty gets no flag and takes the
    // shell and command as its trailing arguments.
    argv.emplace_back("-e");
  }
  argv.insert(argv.end(), {shell, "-ilc", command});
  return argv;
}

platform::Status open_terminal_with(std::string_view command) {
  const char* shell_variable = std::getenv("SHELL");
  // Falls back to /bin/sh when SHELL is unset or empty.
  const std::string shell =
      shell_variable != nullptr && *shell_variable != '\0' ? shell_variable : "/bin/sh";
  for (const auto& candidate : terminal_candidates(std::getenv("TERMINAL"))) {
    gchar* found = g_find_program_in_path(candidate.c_str());
    if (found == nullptr) continue;
    std::string path(found);
    g_free(found);
    std::error_code ec;
    // x-terminal-emulator is an alternatives link; its target decides the syntax.
    const auto resolved = std::filesystem::canonical(path, ec);
    // When canonical fails, the file name of the path as found is used instead.
    const std::string name = (ec ? std::filesystem::path(path) : resolved).filename().string();
    const auto args = terminal_argv(path, name, shell, std::string(command));
    std::vector<char*> argv;
    // These char pointers point into args, which lives until the spawn call returns.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(
        G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
    // The path from g_find_program_in_path is a full path, so no search flag is needed. All three
    // standard streams go to /dev/null.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
      std::string message = error->message;
      g_error_free(error);
      return message;
    }
    return std::nullopt;
  }
  return std::string(
      "no terminal emulator found (tried x-terminal-emulator, $TERMINAL, "
      "gnome-terminal, konsole, xterm)");
}

}  // namespace korvel::gtk
