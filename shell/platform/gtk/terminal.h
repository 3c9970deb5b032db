// Opening the user's terminal emulator with one command line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace korvel::gtk {

// Terminal programs in the order they are tried; an empty entry stands for
// the TERMINAL variable.
std::vector<std::string> terminal_candidates(const char* terminal_variable);

// The argument vector that makes `terminal` run `shell -ilc command`. The
// command stays one argument; how it is passed depends on the emulator
// (`name` is the file name the program resolves to).
std::vector<std::string> terminal_argv(const std::string& terminal, std::string_view name,
                                       const std::string& shell, const std::string& command);

// Finds a terminal, starts it detached and returns; the error text when none
// is found or it cannot be started.
platform::Status open_terminal_with(std::string_view command);

}  // namespace korvel::gtk
