// Test helper for integration.sh.
//   korvel_hook_client <socket> <request words...>
//     sends one request line to the shell's test hook and prints the answer;
//     exits 0 when the answer starts with "ok".
//   korvel_hook_client --http-once <port-file>
//     listens on 127.0.0.1 (a free port, written to <port-file>), answers one
//     HTTP request with 200 and prints the request's Origin header.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Reads until `end` appears anywhere in buffer, returning false on a timeout, end of stream or
// read error. Bytes past `end` stay in buffer.
bool read_until(int fd, std::string& buffer, const char* end, int timeout_ms) {
  char chunk[4096];
  while (buffer.find(end) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

int http_once(const char* port_file) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address has port 0, so the kernel picks a free port, which getsockname reads back.
  socklen_t length = sizeof address;
  if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(server, 4) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 1;
  }
  // The port file is written only after listen, so whoever reads it can connect at once.
  std::ofstream(port_file) << ntohs(address.sin_port) << "\n";
  pollfd p{server, POLLIN, 0};
  // Gives up after 30 seconds without a connection.
  if (poll(&p, 1, 30000) <= 0) return 1;
  const int client = accept(server, nullptr, nullptr);
  std::string request;
  if (!read_until(client, request, "\r\n\r\n", 10000)) return 1;
  std::string origin = "(none)";
  // Only lines that follow a CRLF are examined, which skips the request line. The last Origin
  // header wins and leading spaces are trimmed, so "Origin:  x" prints "x".
  for (std::size_t at = 0; (at = request.find("\r\n", at)) != std::string::npos;) {
    at += 2;
    const auto end = request.find("\r\n", at);
    const auto line = request.substr(at, end - at);
    if (line.size() > 7 && strncasecmp(line.c_str(), "origin:", 7) == 0) {
      origin = line.substr(7);
      origin.erase(0, origin.find_first_not_of(' '));
    }
  }
  std::printf("%s\n", origin.c_str());
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nAccess-Control-Allow-Origin: *\r\n"
      "Content-Length: 4\r\nConnection: close\r\n\r\npong";
  (void)!write(client, reply.data(), reply.size());
  close(client);
  close(server);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--http-once") return http_once(argv[2]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: korvel_hook_client <socket> <request...>\n");
    return 2;
  }
  std::string line;
  // Request words are joined by single spaces, so `open palette` becomes the line "open
  // palette\n".
  for (int i = 2; i < argc; ++i) line += (i > 2 ? " " : "") + std::string(argv[i]);
  line += "\n";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most sun_path minus one bytes, and the zeroed address keeps the path terminated.
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    return 1;
  }
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  std::string answer;
  if (!read_until(fd, answer, "\n", 30000)) {
    std::fprintf(stderr, "no answer\n");
    return 1;
  }
  // Keeps only the first line of the answer.
  answer.resize(answer.find('\n'));
  std::printf("%s\n", answer.c_str());
  // rfind from position 0 tests for an "ok" prefix.
  return answer.rfind("ok", 0) == 0 ? 0 : 1;
}
