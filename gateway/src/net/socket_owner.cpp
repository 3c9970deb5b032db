/*
 * Finds the user id behind a loopback TCP connection by scanning the kernel socket tables for the
 * row whose local end is the peer's and whose remote end is ours. Each table line is split into
 * fields, and its two address columns are parsed into SocketEnd values. IPv4 ends are stored in
 * their IPv4-mapped form, so one comparison serves both tables.
 */
#include "net/socket_owner.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvel::net {

namespace {

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6): each 32-bit
// group is printed as the host reads the address's bytes from memory.
std::optional<SocketEnd> parse_end(const std::string& text) {
  auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string hex = text.substr(0, colon);
  // Eight hex digits make an IPv4 address and 32 make an IPv6 one; any other length rejects the
  // entry.
  if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t group = 0; group < hex.size() / 8; ++group) {
    char* end = nullptr;
    const std::string part = hex.substr(group * 8, 8);
    const auto word = static_cast<std::uint32_t>(std::strtoul(part.c_str(), &end, 16));
    // Each group must use all eight digits, so a stray character fails the parse.
    if (end != part.c_str() + 8) return std::nullopt;
    std::memcpy(bytes.data() + group * 4, &word, 4);
  }
  char* end = nullptr;
  const std::string port_text = text.substr(colon + 1);
  const auto port = std::strtoul(port_text.c_str(), &end, 16);
  if (port_text.empty() || *end != '\0' || port > 0xFFFF) return std::nullopt;
  // IPv4 goes through socket_end_v4, so it compares equal to other ends made by that function.
  if (hex.size() == 8) {
    return socket_end_v4({bytes[0], bytes[1], bytes[2], bytes[3]},
                         static_cast<std::uint16_t>(port));
  }
  return SocketEnd{bytes, static_cast<std::uint16_t>(port)};
}

bool same(const SocketEnd& a, const SocketEnd& b) {
  return a.port == b.port && a.address == b.address;
}

std::optional<uid_t> find_in(const std::string& table, const SocketEnd& peer, const SocketEnd& us) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    // The owner's uid is the eighth column; lines with fewer fields are skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
      continue;
    auto l = parse_end(local);
    auto r = parse_end(remote);
    if (!l || !r || !same(*l, peer) || !same(*r, us)) continue;
    char* end = nullptr;
    const auto owner = std::strtoul(uid.c_str(), &end, 10);
    // A uid column that is not all decimal ends the search with nothing instead of trying later
    // lines.
    if (*end != '\0') return std::nullopt;
    return static_cast<uid_t>(owner);
  }
  return std::nullopt;
}

}  // namespace

SocketEnd socket_end_v4(std::array<std::uint8_t, 4> address, std::uint16_t port) {
  SocketEnd e;
  e.address[10] = 0xFF;
  e.address[11] = 0xFF;
  std::memcpy(e.address.data() + 12, address.data(), 4);
  e.port = port;
  return e;
}

std::optional<uid_t> socket_owner(const SocketEnd& peer, const SocketEnd& us,
                                  const std::string& tcp_table, const std::string& tcp6_table) {
  // A missing or unreadable table yields no rows, so the lookup falls through to the next table.
  if (auto owner = find_in(tcp_table, peer, us)) return owner;
  return find_in(tcp6_table, peer, us);
}

}  // namespace korvel::net
