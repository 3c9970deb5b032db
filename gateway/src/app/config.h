// What the gateway was started with.
#pragma once

#include <chrono>
#include <cstddef>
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
  // After a restart's pause, how long to keep trying to listen on the port
  // again before giving up (the process then ends with an error).
  std::chrono::milliseconds restart_retry{5000};
  // Open connections at most; further clients wait in the listen queue until
  // a connection ends. 0: 1000, or fewer to fit the open-files limit.
  std::size_t max_connections = 0;
  // A client has this long to send a request's headers (also the idle time
  // of a kept-alive connection between requests).
  std::chrono::milliseconds header_timeout{5000};
};

}  // namespace korvel::app
