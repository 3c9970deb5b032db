#include "fake_programs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvel::shell::testing {
namespace {

// Binds to port 0 so the system picks a free ephemeral port, then reads the chosen port back with
// getsockname into the out parameter. Throws if the socket cannot be created or bound.
int bound_socket(std::uint16_t& port) {
  // SOCK_CLOEXEC keeps the descriptor from being inherited by the programs that tests start.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the directory under that unique name, so
  // `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are ignored so that the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view content) {
  // Creates missing parent directories first, so callers can name nested paths such as
  // res/runtime/bin/node.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
}

std::filesystem::path write_script(const std::filesystem::path& file, std::string_view body) {
  write_file(file, "#!/bin/sh\n" + std::string(body) + "\n");
  // The owner may read, write and execute, the group may read and execute, and others get nothing.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  return file;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::optional<std::string> wait_for_file(const std::filesystem::path& file) {
  // 1000 tries 10 ms apart give about 10 s before it gives up with nothing.
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(file)) return read_file(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::filesystem::path recording_shell(const std::filesystem::path& file,
                                      const std::filesystem::path& log, std::string_view rest) {
  // $0 is the script's own path and $1 and $2 are its first two arguments, all appended to the log
  // on one line; the env_check shell then runs $2 with /bin/sh -c.
  return write_script(file, "echo \"$0 $1 $2\" >> '" + log.string() + "'\n" + std::string(rest));
}

ProcessContext isolated_context() {
  ProcessContext context;
  Environment environment;
  // PATH is fixed and SHELL is left unset, and fallback_shell names a path that does not exist, so
  // a test that needs a shell must set one itself.
  environment.set("PATH", "/usr/bin:/bin");
  context.environment = environment;
  context.fallback_shell = "/nonexistent/sh";
  return context;
}

Listener::Listener() {
  fd_ = bound_socket(port_);
  ::listen(fd_, 16);
}

Listener::~Listener() { ::close(fd_); }

// Makes the socket non-blocking so that accept fails instead of waiting once the queue is empty,
// then restores the previous flags.
int Listener::take_pending() {
  int flags = ::fcntl(fd_, F_GETFL);
  ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  int count = 0;
  while (true) {
    int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) break;
    ::close(connection);
    ++count;
  }
  ::fcntl(fd_, F_SETFL, flags);
  return count;
}

ClosedPort::ClosedPort() { fd_ = bound_socket(port_); }

ClosedPort::~ClosedPort() { ::close(fd_); }

ProbeConfig fast_probe(std::uint16_t port) {
  ProbeConfig probe;
  probe.port = port;
  // Only the port and the retry gap change; other probe settings keep their defaults.
  probe.retry_gap = std::chrono::milliseconds(1);
  return probe;
}

}  // namespace korvel::shell::testing
