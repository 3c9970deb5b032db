// Sharing this gateway in the user's tailnet: `tailscale serve` forwards the
// tailnet's HTTPS address to a loopback listener of its own, which admits
// only requests that carry the access token. start() and stop() run the
// tailscale program and wait for it: call them off the network thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace korvel::access {

struct TunnelState {
  std::string status = "stopped";  // "running", "stopped" or "error"
  std::string url;                 // the tailnet address while running
  std::string error;               // an error code of tailscale.h
  std::string setup_url;           // the page that finishes a needed set-up
  std::string message;             // what the tailscale program said, for the log
  std::string tailnet_address;     // this machine's first tailnet address
  std::uint16_t port = 0;          // the loopback listener's port while running

  nlohmann::json to_json() const;
};

class Tunnel {
 public:
  struct Listener {
    // Opens the token-only loopback listener; its port, or the error text.
    std::function<std::optional<std::string>(std::uint16_t& port)> open;
    std::function<void()> close;
  };

  Tunnel(Listener listener, std::chrono::milliseconds timeout)
      : listener_(std::move(listener)), timeout_(timeout) {}
  // A share still running is taken down (its listener goes with the gateway).
  ~Tunnel();
  Tunnel(const Tunnel&) = delete;
  Tunnel& operator=(const Tunnel&) = delete;

  TunnelState start();
  TunnelState stop();
  TunnelState state() const;

 private:
  TunnelState fail(const char* code, std::string message, std::string setup_url = {});

  Listener listener_;
  std::chrono::milliseconds timeout_;
  std::mutex op_mutex_;  // one start or stop at a time
  mutable std::mutex mutex_;
  TunnelState state_;
};

}  // namespace korvel::access
