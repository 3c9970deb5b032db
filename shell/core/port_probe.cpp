// The gateway port probe.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "supervisor.h"

namespace korvel::shell {
namespace {

using Clock = std::chrono::steady_clock;

bool try_connect(const sockaddr_in& address, std::chrono::milliseconds timeout) {
  // The socket is non-blocking so that poll can bound the connect by `timeout`.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd writable{fd, POLLOUT, 0};
      // The remaining time is recomputed on each pass, so an EINTR retry keeps the original
      // deadline. A negative remainder becomes 0, a poll that does not wait.
      int ready = ::poll(&writable, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connect also makes the socket writable; SO_ERROR is 0 only on success.
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      }
      // A timeout (ready == 0) or any other poll error ends the try as not connected.
      break;
    }
  }
  ::close(fd);
  return connected;
}

}  // namespace

ProbeResult probe_gateway(const ProbeConfig& config) {
  ProbeResult result;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(config.port);
  // A host that is not IPv4 text gives listening false after zero attempts.
  if (::inet_pton(AF_INET, config.host.c_str(), &address.sin_addr) != 1) return result;
  for (int attempt = 0; attempt < config.attempts; ++attempt) {
    // With the defaults, three tries of up to 600 ms each plus two 300 ms gaps bound the probe at
    // about 2.4 s.
    if (attempt > 0) std::this_thread::sleep_for(config.retry_gap);
    ++result.attempts;
    if (try_connect(address, config.connect_timeout)) {
      result.listening = true;
      break;
    }
  }
  return result;
}

bool gateway_running(const ProbeConfig& config) { return probe_gateway(config).listening; }

}  // namespace korvel::shell
