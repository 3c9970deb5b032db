// The gateway supervisor: is something listening on the gateway port, is a
// packaged engine present, and how the gateway is started (the packaged
// engine's service install, else `korvel service install` through the user's
// login shell). All routines block; run them on the worker pool, never on the
// UI thread. The shell keeps no gateway state: every question is a fresh
// probe and every start a fresh detached process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "environment.h"
#include "gateway_contract.h"
#include "platform/platform.h"

namespace korvel::shell {

struct ProbeConfig {
  std::string host{kGatewayHost};  // IPv4 address text
  std::uint16_t port = kGatewayPort;
  std::chrono::milliseconds connect_timeout{600};
  std::chrono::milliseconds retry_gap{300};
  int attempts = 3;
};

struct ProbeResult {
  bool listening = false;
  int attempts = 0;  // connection attempts made
};

// Tries to open a TCP connection, closing it at once (nothing is sent).
// Up to `attempts` tries, `retry_gap` apart.
ProbeResult probe_gateway(const ProbeConfig& config = {});
bool gateway_running(const ProbeConfig& config = {});

// How child processes are started: their environment (which also gives the
// user's SHELL and PATH), the shell used when SHELL is unset or fails, and a
// limit on waited-for runs, so a login shell that hangs (a prompt waiting for
// input, a broken profile) cannot hold a worker thread forever.
struct ProcessContext {
  // Nothing: this process's environment at the time of each call.
  std::optional<Environment> environment;
  std::string fallback_shell = "/bin/sh";
  std::chrono::milliseconds capture_limit{20000};

  Environment resolved_environment() const;
  // The value of SHELL, when set and not empty.
  std::optional<std::string> login_shell() const;
};

// Everything the gateway commands depend on; the defaults are the real ones.
struct SupervisorConfig {
  ProbeConfig probe;
  std::filesystem::path resource_dir = ::korvel::shell::resource_dir();
  ProcessContext process;
};

// The packaged engine (node executable, entry script) when both are regular files.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> resolve_bundled_engine(
    const std::filesystem::path& resource_dir);

// Runs `program arg1 arg2` to completion and returns the last non-blank line
// of its standard output, trimmed. Nothing when the program cannot be started,
// exits unsuccessfully, runs past the capture limit, prints invalid UTF-8 or
// prints only blank lines.
std::optional<std::string> run_capture(const std::string& program, const std::string& arg1,
                                       const std::string& arg2, const ProcessContext& context = {});

// Runs one command line in the user's login environment: `$SHELL -ilc command`,
// then, when SHELL is unset or that gave nothing, `<fallback> -lc command`.
std::optional<std::string> shell_capture(std::string_view command,
                                         const ProcessContext& context = {});

// Starts `$SHELL -ilc command` (or the fallback shell) detached.
platform::Status spawn_shell_detached(std::string_view command, const ProcessContext& context = {});

// Starts `node entry service install` detached, with PATH set to the login
// shell's PATH when that can be read, else the inherited one.
platform::Status spawn_bundled_engine(const std::filesystem::path& node,
                                      const std::filesystem::path& entry,
                                      const ProcessContext& context = {});

// The service install through the packaged engine when there is one, else
// through the user's `korvel` tool. Does not check whether the gateway
// already runs and does not wait for it to come up.
platform::Status start_gateway(const std::filesystem::path& resource_dir,
                               const ProcessContext& context = {});

// Helpers of run_capture, exposed for tests.
bool is_valid_utf8(std::string_view text);
std::optional<std::string> last_nonblank_line(std::string_view output);
std::string trim(std::string_view text);

}  // namespace korvel::shell
