// Who may call what: the access matrix, run against a live gateway.
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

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

TEST_F(AccessTest, RequestMatrix) {
  write_file(config_.data_dir / "pic.png", "png-bytes");
  const std::string pic = "/api/file?path=" + (config_.data_dir / "pic.png").string();
  const std::string tok = kToken;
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
      {"health is public", "GET", "/health", {{"Host", "phone.example"}}, 200, false},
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
    EXPECT_EQ(res.header("access-control-allow-origin"), c.cors ? kDesktop : "");
    if (c.target.rfind("/api/", 0) == 0) {
      EXPECT_EQ(res.header("vary"), "Origin");
      if (res.status >= 400) {
        auto body = res.json();
        EXPECT_EQ(body.value("ok", true), false);
        EXPECT_FALSE(body.value("error", std::string()).empty());
      }
    }
  }
}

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
    EXPECT_EQ(ws != nullptr, c.status == 101);
  }
}

}  // namespace
}  // namespace korvel::test
