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
  // The coding-agent programs (claude, codex) are played by the scripted
  // agent, in chat turns and in runs (tests, demonstrations).
  bool scripted_programs = false;
  // A chat turn through a model ends when the first piece of the answer takes
  // longer than this, or when nothing more arrives for the second.
  std::chrono::milliseconds model_first_byte_timeout{60000};
  std::chrono::milliseconds model_idle_timeout{120000};
  // The longest line of a streamed answer that is read.
  std::size_t model_max_line = 1024 * 1024;
  // The most bytes of one answer that are read (an endless answer ends there).
  std::size_t model_max_answer = 16 * 1024 * 1024;
  // How much of a conversation (in bytes of text) goes to the model with
  // each turn; the oldest messages are left out first.
  std::size_t history_budget = 48 * 1024;
};

}  // namespace korvel::app
