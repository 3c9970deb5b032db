// Command-line options of korvel-devgateway.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/config.h"

namespace korvel::runtime {

struct Options {
  app::Config config;
  bool token_given = false;
  bool help = false;
  bool print_version = false;
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;
};

// Parses the arguments (without the program name). Defaults: port 8766, host
// 127.0.0.1, data dir under $XDG_DATA_HOME (else ~/.local/share), ui dir found
// next to the repository from `exe_dir`.
ParseResult parse_options(const std::vector<std::string>& args, const std::string& exe_dir);

std::string usage();

}  // namespace korvel::runtime
