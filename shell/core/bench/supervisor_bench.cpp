// Prints how long the supervisor's blocking routines take on this machine:
// the port probe (answering and refused, with the real timings) and one
// waited-for shell capture. Not a test; run it by hand:
//   build-core/shell/core/bench/korvel_supervisor_bench
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "supervisor.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(const std::function<void()>& work, int runs) {
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

// A loopback socket on an ephemeral port; listening or merely bound (refusing).
int loopback_socket(bool listening, std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  if (listening) ::listen(fd, 64);
  return fd;
}

}  // namespace

int main() {
  using namespace korvel::shell;
  std::uint16_t open_port = 0;
  std::uint16_t refused_port = 0;
  int listener = loopback_socket(true, open_port);
  int refusing = loopback_socket(false, refused_port);

  ProbeConfig answering;
  answering.port = open_port;
  ProbeConfig refused;
  refused.port = refused_port;

  std::printf("probe, gateway answering:    %8.3f ms\n",
              milliseconds([&] { gateway_running(answering); }, 50));
  std::printf("probe, port refused (3 tries): %6.1f ms\n",
              milliseconds([&] { gateway_running(refused); }, 2));

  ProcessContext context;
  context.environment = Environment::current();
  context.environment->unset("SHELL");
  std::printf("capture via /bin/sh -lc:     %8.3f ms\n",
              milliseconds([&] { shell_capture("echo v1", context); }, 20));

  ::close(listener);
  ::close(refusing);
  return 0;
}
