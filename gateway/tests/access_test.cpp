// Who may call what: the access matrix, run against a live gateway.
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// The origin the desktop page sends; the cases expect it echoed in access-control-allow-origin
// whenever cors is true.
constexpr const char* kDesktop = "korvel-app://localhost";

struct AccessCase {
  const char* name;
  const char* method;
  std::string target;
  std::map<std::string, std::string> headers;
  int status;
  bool cors;  // the answer names the desktop origin as allowed
};

class AccessTest : public GatewayTest {};

// Each case sends one request and checks its status and CORS header. The cases cover combinations
// of token, Origin, Host, Sec-Fetch headers, Referer and User-Agent, including the desktop origin
// paired with a Host that is not a local name.
TEST_F(AccessTest, RequestMatrix) {
  // The file exists inside the data folder, so the /api/file cases pass or fail on access alone,
  // not on a missing path.
  write_file(config_.data_dir / "pic.png", "png-bytes");
  const std::string pic = "/api/file?path=" + (config_.data_dir / "pic.png").string();
  const std::string tok = kToken;
  // A refused request from the desktop origin still expects the CORS header (cors true with 401).
  // Origin null is 403 even with the right token. A token in the query is refused for the API but
  // accepted for /api/file.
  const std::vector<AccessCase> cases = {
      {"no token from loopback without origin", "GET", "/api/threads", {}, 401, false},
      {"desktop origin without token", "GET", "/api/threads", {{"Origin", kDesktop}}, 200, true},
      {"desktop origin via localhost name",
       "GET",
       "/api/threads",
       {{"Origin", kDesktop}, {"Host", "localhost:8766"}},
       200,
       true},
      {"desktop origin via [::1]",
       "GET",
       "/api/threads",
       {{"Origin", kDesktop}, {"Host", "[::1]:8766"}},
       200,
       true},
      {"desktop origin with a rebinding host",
       "GET",
       "/api/threads",
       {{"Origin", kDesktop}, {"Host", "127.0.0.1.evil.example"}},
       401,
       true},
      {"foreign origin without token",
       "GET",
       "/api/threads",
       {{"Origin", "http://evil.example"}},
       401,
       false},
      {"look-alike desktop origin",
       "GET",
       "/api/threads",
       {{"Origin", "korvel-app://localhost.evil"}},
       401,
       false},
      {"Origin null", "GET", "/api/threads", {{"Origin", "null"}}, 403, false},
      {"Origin null even with token",
       "GET",
       "/api/threads",
       {{"Origin", "null"}, {"x-korvel-local-token", tok}},
       403,
       false},
      {"wrong token", "GET", "/api/threads", {{"x-korvel-local-token", "nope"}}, 401, false},
      {"wrong token from desktop origin",
       "GET",
       "/api/threads",
       {{"Origin", kDesktop}, {"x-korvel-local-token", "nope"}},
       401,
       true},
      {"right token from a foreign host",
       "GET",
       "/api/threads",
       {{"x-korvel-local-token", tok}, {"Host", "mac.tailnet.example:8443"}},
       200,
       false},
      {"token in the query is not accepted for the api",
       "GET",
       "/api/threads?token=" + tok,
       {},
       401,
       false},
      {"cross-site state change with token",
       "POST",
       "/api/setup/complete",
       {{"x-korvel-local-token", tok},
        {"Origin", "http://evil.example"},
        {"Sec-Fetch-Site", "cross-site"}},
       403,
       false},
      {"cross-site state change from desktop",
       "POST",
       "/api/setup/complete",
       {{"Origin", kDesktop}, {"Sec-Fetch-Site", "cross-site"}},
       200,
       true},
      {"cross-site read with token",
       "GET",
       "/api/threads",
       {{"x-korvel-local-token", tok}, {"Sec-Fetch-Site", "cross-site"}},
       200,
       false},
      {"health from this machine", "GET", "/health", {}, 200, false},
      {"health through a foreign host name",
       "GET",
       "/health",
       {{"Host", "phone.example"}},
       401,
       false},
      {"health with the token through any host name",
       "GET",
       "/health",
       {{"Host", "phone.example"}, {"x-korvel-local-token", tok}},
       200,
       false},
      {"interface files are public", "GET", "/", {{"Host", "phone.example"}}, 200, false},
      {"file image load from the desktop page",
       "GET",
       pic,
       {{"Referer", std::string(kDesktop) + "/index.html"}, {"Sec-Fetch-Dest", "image"}},
       200,
       false},
      {"file image load without referrer", "GET", pic, {{"Sec-Fetch-Dest", "image"}}, 401, false},
      {"file image load from the desktop web view (no referrer, its user-agent mark)",
       "GET",
       pic,
       {{"User-Agent", "Mozilla/5.0 AppleWebKit/605.1.15 Safari/605.1.15 KorvelDesktop/0.1.37"},
        {"Sec-Fetch-Dest", "image"},
        {"Sec-Fetch-Site", "cross-site"}},
       200,
       false},
      {"the user-agent mark on something other than an image load",
       "GET",
       pic,
       {{"User-Agent", "KorvelDesktop/0.1.37"}, {"Sec-Fetch-Dest", "document"}},
       401,
       false},
      {"the user-agent mark through a foreign host name",
       "GET",
       pic,
       {{"User-Agent", "KorvelDesktop/0.1.37"},
        {"Sec-Fetch-Dest", "image"},
        {"Host", "rebound.example:8766"}},
       401,
       false},
      {"file image load from another page",
       "GET",
       pic,
       {{"Referer", "http://evil.example/x"}},
       401,
       false},
      {"file with token in the query",
       "GET",
       pic + "&token=" + tok,
       {{"Host", "phone.example"}},
       200,
       false},
      {"file with wrong token in the query",
       "GET",
       pic + "&token=bad",
       {{"Referer", std::string(kDesktop) + "/"}},
       401,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = http_call(port_, {c.method, c.target, c.headers, ""});
    EXPECT_EQ(res.status, c.status);
    // Allowed or refused, an answer must carry the desktop origin exactly when cors is set;
    // otherwise the header must be empty.
    EXPECT_EQ(res.header("access-control-allow-origin"), c.cors ? kDesktop : "");
    // Only targets under /api/, including the /api/file cases, are checked for Vary: Origin and
    // for the JSON error body; /health and / are exempt.
    if (c.target.rfind("/api/", 0) == 0) {
      EXPECT_EQ(res.header("vary"), "Origin");
      if (res.status >= 400) {
        auto body = res.json();
        // The default of true makes a body with no "ok" member fail the check.
        EXPECT_EQ(body.value("ok", true), false);
        EXPECT_FALSE(body.value("error", std::string()).empty());
      }
    }
  }
}

// A desktop-origin preflight must answer 204 and list all four methods and both requested headers.
// A foreign-origin preflight must get 403 with no allow-origin header.
TEST_F(AccessTest, PreflightOnlyForTheDesktopOrigin) {
  auto ok =
      http_call(port_, {"OPTIONS",
                        "/api/threads/x/title",
                        {{"Origin", kDesktop},
                         {"Access-Control-Request-Method", "DELETE"},
                         {"Access-Control-Request-Headers", "x-korvel-local-token, content-type"}},
                        ""});
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(ok.header("access-control-allow-origin"), kDesktop);
  EXPECT_EQ(ok.header("vary"), "Origin");
  for (const char* m : {"GET", "POST", "PUT", "DELETE"}) {
    // The header is searched by substring, so the order and separators of the listed methods do
    // not matter.
    EXPECT_NE(ok.header("access-control-allow-methods").find(m), std::string::npos) << m;
  }
  const std::string allowed = ok.header("access-control-allow-headers");
  EXPECT_NE(allowed.find("x-korvel-local-token"), std::string::npos);
  EXPECT_NE(allowed.find("content-type"), std::string::npos);

  auto foreign = http_call(
      port_, {"OPTIONS",
              "/api/threads",
              {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}},
              ""});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.header("access-control-allow-origin"), "");
}

// For the upgrade, the token is taken from the query. The table expects 101 for a valid token, or
// for the desktop origin on a local Host, and 401 otherwise. Origin null is 403 even with a token.
TEST_F(AccessTest, LiveChannelUpgrade) {
  struct WsCase {
    const char* name;
    std::string target;
    std::map<std::string, std::string> headers;
    int status;  // 101 when accepted
  };
  const std::vector<WsCase> cases = {
      {"no token and no origin", "/ws", {}, 401},
      {"token in the query", std::string("/ws?token=") + kToken, {}, 101},
      {"wrong token", "/ws?token=wrong", {}, 401},
      {"desktop origin", "/ws", {{"Origin", kDesktop}}, 101},
      {"foreign origin without token", "/ws", {{"Origin", "http://evil.example"}}, 401},
      {"foreign origin with token",
       std::string("/ws?token=") + kToken,
       {{"Origin", "https://mac.tailnet.example"}},
       101},
      {"Origin null with token", std::string("/ws?token=") + kToken, {{"Origin", "null"}}, 403},
      {"desktop origin via a rebinding host",
       "/ws",
       {{"Origin", kDesktop}, {"Host", "evil.example"}},
       401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    auto ws = WsClient::connect(port_, c.target, c.headers, &status);
    EXPECT_EQ(status, c.status);
    // A client object must exist exactly when the handshake status is 101.
    EXPECT_EQ(ws != nullptr, c.status == 101);
  }
}

// The status of one request sent from a child process running as `user`
// (0 when it got no answer).
int status_as(std::pair<uid_t, gid_t> user, std::uint16_t port, const std::string& request) {
  // Only the forked child drops to the other account; the pipe carries the first 12 bytes of its
  // answer back to the parent.
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls: the test process has threads.
    ::close(fds[0]);
    // Zero-filled, so a child that could not connect still sends 12 bytes, which the parent reads
    // as no status.
    char answer[16] = {};
    // The groups and the gid are set first, because once setuid drops root, setgroups and setgid
    // would be refused.
    if (::setgroups(0, nullptr) == 0 && ::setgid(user.second) == 0 && ::setuid(user.first) == 0) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        std::size_t got = 0;
        ssize_t n;
        // 12 bytes hold exactly "HTTP/1.1 " (9) plus the three status digits.
        while (got < 12 && (n = ::read(fd, answer + got, 12 - got)) > 0)
          got += static_cast<std::size_t>(n);
      }
    }
    // _exit leaves the forked copy without running exit handlers or the test framework's teardown
    // in it.
    if (::write(fds[1], answer, 12) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  char answer[16] = {};
  std::size_t got = 0;
  ssize_t n;
  while (got < 12 && (n = ::read(fds[0], answer + got, 12 - got)) > 0)
    got += static_cast<std::size_t>(n);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  const std::string line(answer, got);
  // "HTTP/1.1 401" gives 401; any other line, including the zero bytes from a failed connect,
  // gives 0.
  return line.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(line.substr(9, 3)) : 0;
}

// Another account on this machine may name the desktop origin too: without
// the token, only a caller running as the gateway's own user is let in.
TEST_F(AccessTest, TokenlessDesktopCallsOnlyFromTheSameUser) {
  auto other = other_user();
  if (!other) GTEST_SKIP() << "cannot run a client as another user (needs root and \"nobody\")";
  auto request = [this](const std::string& method, const std::string& target,
                        const std::string& extra, const std::string& body) {
    // A raw request with the desktop Origin and a loopback Host, so it differs from the desktop's
    // own calls only in the account sending it; Connection: close makes the server end the answer.
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nOrigin: korvel-app://localhost\r\n" + extra +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  const std::string profile = R"({"target":"soul","content":"taken over"})";
  const std::string token = std::string("x-korvel-local-token: ") + kToken + "\r\n";
  EXPECT_EQ(status_as(*other, port_, request("GET", "/api/env-keys", "", "")), 401);
  EXPECT_EQ(status_as(*other, port_, request("POST", "/api/profile", "", profile)), 401);
  EXPECT_EQ(status_as(*other, port_, request("GET", "/ws", "Upgrade: websocket\r\n", "")), 401);
  // The refused profile write must leave the soul profile empty.
  EXPECT_EQ(api_get(port_, "/api/profile?target=soul").json()["content"], "");
  // With the token, like a browser, it may.
  EXPECT_EQ(status_as(*other, port_, request("GET", "/api/env-keys", token, "")), 200);
  // The same requests from this process's own user are the desktop's.
  EXPECT_EQ(http_call(port_, {"GET", "/api/env-keys", {{"Origin", kDesktop}}, ""}).status, 200);
  EXPECT_EQ(http_call(port_, {"POST", "/api/profile", {{"Origin", kDesktop}}, profile}).status,
            200);
}

}  // namespace
}  // namespace korvel::test
