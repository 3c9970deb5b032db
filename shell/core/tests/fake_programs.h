// Temporary directories, fake programs (small /bin/sh scripts) and loopback
// sockets for the tests that start real processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "environment.h"
#include "supervisor.h"

namespace korvel::shell::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes an executable "#!/bin/sh" script with this body; returns its path.
std::filesystem::path write_script(const std::filesystem::path& file, std::string_view body);
void write_file(const std::filesystem::path& file, std::string_view content);
std::string read_file(const std::filesystem::path& file);

// Waits (up to 10 s) for a file that a detached program writes; its content.
std::optional<std::string> wait_for_file(const std::filesystem::path& file);

// A script that appends "$0 $1 $2" (one line) to `log`, then runs `rest`.
std::filesystem::path recording_shell(const std::filesystem::path& file,
                                      const std::filesystem::path& log, std::string_view rest);

// A process context with a small fixed environment (PATH=/usr/bin:/bin, no SHELL).
ProcessContext isolated_context();

// 127.0.0.1 on an ephemeral port, listening.
class Listener {
 public:
  Listener();
  ~Listener();
  std::uint16_t port() const { return port_; }
  // Connections waiting to be accepted (accepts them all).
  int take_pending();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// 127.0.0.1 on an ephemeral port that is bound but not listening, so every
// connection is refused while it lives.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

ProbeConfig fast_probe(std::uint16_t port);

}  // namespace korvel::shell::testing
