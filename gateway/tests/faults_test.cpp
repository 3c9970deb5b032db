// The real binary under faults: writes that fail inside a turn, running out of
// descriptors, and a restart whose port another program takes.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/process.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> gateway_args(const fs::path& data, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {
      KORVEL_DEVGATEWAY_BINARY, "--port", "0", "--data-dir", data.string(), "--token", kToken};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A plain socket with send and receive deadlines (connect honours the send one).
int connect_with_deadline(std::uint16_t port, std::chrono::milliseconds deadline) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{static_cast<time_t>(deadline.count() / 1000),
             static_cast<suseconds_t>(deadline.count() % 1000 * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The status of GET /health, or 0 when no answer came within the deadline.
int health_status(std::uint16_t port, std::chrono::milliseconds deadline) {
  int fd = connect_with_deadline(port, deadline);
  if (fd < 0) return 0;
  const std::string req = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  std::string answer;
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
    char buf[512];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
      answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

std::function<bool(const Json&)> frame_of(const std::string& type, const std::string& cid) {
  return [type, cid](const Json& f) { return f["type"] == type && f["conversation_id"] == cid; };
}

// The database's file may not grow past a small size (as on a full disk).
// Writes then fail mid-turn: that turn ends with an error frame, the process
// and every other client go on, and what was stored stays.
TEST(FaultsTest, FailingWriteInATurnEndsThatTurnOnly) {
  TempDir dir;
  Child child;
  // The turn's steps come 2 s apart: the disk is full well before its reply, also
  // in a sanitizer build on a busy machine.
  SpawnOptions options{
      gateway_args(dir.path() / "data", {"--agent-delay-ms", "2000"}), 1u << 20, {}, {}};
  ASSERT_TRUE(child.spawn(options));
  const std::uint16_t port = child.wait_listening();
  ASSERT_NE(port, 0) << child.output();
  auto sender = connect_live(port);
  auto other = connect_live(port);
  ASSERT_TRUE(sender && other);

  sender->send({{"type", "message"}, {"conversation_id", "c-full"}, {"text", "keep this"}});
  ASSERT_FALSE(sender->until(frame_of("thinking", "c-full")).empty());
  // Fill the disk while the turn runs: large writes, then ever smaller ones,
  // until not even the smallest fits.
  for (std::size_t size : {64u << 10, 4u << 10, 1u}) {
    for (int i = 0; i < 200; ++i) {
      auto res =
          api_post(port, "/api/profile",
                   {{"target", "memory"}, {"content", std::string(size, 'x') + std::to_string(i)}});
      if (res.status == 500) break;
      ASSERT_EQ(res.status, 200);
    }
  }

  auto frames = sender->until(frame_of("turn_status", "c-full"), std::chrono::seconds(30));
  ASSERT_FALSE(frames.empty()) << child.output();
  EXPECT_EQ(frames.back()["running"], false);
  bool told = false;
  for (const auto& f : frames) {
    EXPECT_NE(f["type"], "reply");
    if (f["type"] == "error" && f["conversation_id"] == "c-full") {
      told = f["error"].get<std::string>().find("could not be stored") != std::string::npos;
    }
  }
  EXPECT_TRUE(told);
  EXPECT_FALSE(other->until(frame_of("turn_status", "c-full")).empty());

  // Still running, still serving both clients; the user's message was kept.
  EXPECT_EQ(::kill(child.pid(), 0), 0);
  EXPECT_EQ(api_get(port, "/health").json()["clients"], 2);
  auto messages = api_get(port, "/api/threads/c-full/messages").json()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["content"], "keep this");
  other->send({{"type", "message"}, {"conversation_id", "c-other"}, {"text", "and this"}});
  auto refused = other->until([](const Json& f) { return f["type"] == "error"; });
  ASSERT_FALSE(refused.empty());
  EXPECT_NE(refused.back()["error"].get<std::string>().find("could not be stored"),
            std::string::npos);
  EXPECT_EQ(::kill(child.pid(), 0), 0);
}

// Clients that open connections and send nothing: with the connection cap,
// and without it when the process runs out of descriptors. The gateway does
// not spin, drops the silent connections within seconds, then serves again.
TEST(FaultsTest, SilentConnectionsAndDescriptorExhaustion) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    rlim_t open_files;
  };
  const std::vector<Case> cases = {
      {"out of descriptors", {"--max-connections", "1000"}, 64},
      {"at the connection cap", {"--max-connections", "20"}, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own to check memory
    // and stops the process when it cannot: no figure for this case there.
    if (c.open_files < 1024) continue;
#endif
    TempDir dir;
    Child child;
    ASSERT_TRUE(child.spawn({gateway_args(dir.path() / "data", c.args), {}, c.open_files, {}}));
    const std::uint16_t port = child.wait_listening();
    ASSERT_NE(port, 0) << child.output();

    std::vector<int> silent;
    for (int i = 0; i < 100; ++i) {
      int fd = connect_with_deadline(port, std::chrono::seconds(2));
      ASSERT_GE(fd, 0);
      silent.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpu_before = cpu_ms(child.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu_used = cpu_ms(child.pid()) - cpu_before;
    EXPECT_LT(cpu_used, 500.0) << "the gateway spins while it cannot accept";

    // A new client is served: a silent connection makes room for it.
    EXPECT_EQ(health_status(port, std::chrono::seconds(3)), 200) << child.output();
    // The silent connections are closed by the gateway, within seconds.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    int closed = 0;
    for (int fd : silent) {
      char byte;
      if (::recv(fd, &byte, 1, 0) == 0) ++closed;
      ::close(fd);
    }
    EXPECT_EQ(closed, 100);
    EXPECT_EQ(health_status(port, std::chrono::seconds(5)), 200);
    EXPECT_EQ(::kill(child.pid(), 0), 0);
  }
}

// Binds the port (as another program would) once the gateway has let it go.
int take_port(std::uint16_t port, std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  while (Clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 8) == 0)
      return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

TEST(FaultsTest, RestartRetriesATakenPortThenGivesUp) {
  TempDir dir;
  Child child;
  ASSERT_TRUE(child.spawn({gateway_args(dir.path() / "data"), {}, {}, {}}));
  const std::uint16_t port = child.wait_listening();
  ASSERT_NE(port, 0) << child.output();

  // Taken for a moment: the gateway listens again once it is free.
  ASSERT_EQ(api_post(port, "/api/service/restart", Json::object()).status, 200);
  int holder = take_port(port, std::chrono::seconds(2));
  ASSERT_GE(holder, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  ::close(holder);
  bool back = false;
  for (int i = 0; i < 40 && !back; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    back = health_status(port, std::chrono::seconds(1)) == 200;
  }
  EXPECT_TRUE(back) << child.output();

  // Taken for good: the gateway gives up and ends with the reason.
  ASSERT_EQ(api_post(port, "/api/service/restart", Json::object()).status, 200);
  holder = take_port(port, std::chrono::seconds(2));
  ASSERT_GE(holder, 0);
  EXPECT_EQ(child.wait_exit(std::chrono::seconds(15)), 1);
  ::close(holder);
  EXPECT_NE(child.output().find("cannot listen on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << child.output();
}

}  // namespace
}  // namespace korvel::test
