// The network side: one port for HTTP and the WebSocket live channel.
// Implemented with Boost.Beast in one translation unit; this header keeps the
// HTTP library out of everything else.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace boost::asio {
class io_context;
}

namespace korvel::app {
class App;
}

namespace korvel::net {

inline constexpr std::size_t kMaxBodyBytes = 16u * 1024 * 1024;
// What may wait for a live-channel client that does not read; past it the
// client is dropped. (A single larger frame still goes to a client that
// has nothing waiting.)
inline constexpr std::size_t kMaxQueuedBytes = 4u * 1024 * 1024;

// Who a listener admits without the access token: `standard` follows the
// access rules (the desktop page on this machine needs none); `token_only`
// treats every peer as remote, so each request needs the token (the
// listener behind the tailnet share, whose peer is a local forwarder).
enum class Admission { standard, token_only };

class Server {
 public:
  Server(boost::asio::io_context& io, app::App& app, Admission admission = Admission::standard);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts accepting; the error text on failure.
  std::optional<std::string> listen(const std::string& host, std::uint16_t port);
  std::uint16_t port() const;
  // Closes every connection, stops listening for `pause`, then listens again
  // on the same port, trying for the configured time; when the port stays
  // taken, `on_fatal` is called with the reason.
  void restart(std::chrono::milliseconds pause);
  void on_fatal(std::function<void(const std::string&)> handler);
  // Stops accepting and closes every connection.
  void stop();

  struct Impl;  // shared with the connection classes of the implementation

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvel::net
