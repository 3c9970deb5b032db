// Who owns the other end of a loopback TCP connection: Linux lists every TCP
// socket of this network namespace, with its owner's user id, in
// /proc/net/tcp and /proc/net/tcp6.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvel::net {

// An IPv4 or IPv6 address (IPv4 as its IPv4-mapped IPv6 form) and a port.
struct SocketEnd {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
};

SocketEnd socket_end_v4(std::array<std::uint8_t, 4> address, std::uint16_t port);

// The user id owning the socket whose own end is `peer` and whose other end
// is `us`, looked up in the given socket tables (the /proc/net format);
// nothing when no listed socket has those ends.
std::optional<uid_t> socket_owner(const SocketEnd& peer, const SocketEnd& us,
                                  const std::string& tcp_table = "/proc/net/tcp",
                                  const std::string& tcp6_table = "/proc/net/tcp6");

}  // namespace korvel::net
