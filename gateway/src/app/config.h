// What the gateway was started with.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace korvel::app {

struct Config {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8766;
  std::filesystem::path data_dir;
  std::filesystem::path ui_dir;         // empty: no interface to serve
  std::filesystem::path workspace_dir;  // served by /api/file besides the data dir
  std::string token;
  std::chrono::milliseconds agent_delay{40};
  bool test_hooks = false;
  std::string version = "0.1.37";
  std::chrono::milliseconds restart_pause{1000};
};

}  // namespace korvel::app
