// Google authorisation: the consent address, the stand-in consent page and
// the callback's checks (single-use state, ten-minute expiry, PKCE verifier),
// plus the hash and encoding the challenge is made with.
#include <chrono>

#include "connections/google_flow.h"
#include "connections/pkce.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

std::string hex(const std::array<std::uint8_t, 32>& d) {
  static const char* h = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    out.push_back(h[b >> 4]);
    out.push_back(h[b & 15]);
  }
  return out;
}

TEST(ConnectionsPkce, KnownDigestsAndChallenge) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(hex(connections::sha256(c.input)), c.digest);
  }
  // The example pair of the PKCE standard.
  EXPECT_EQ(connections::s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_TRUE(connections::verifier_matches("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
                                            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
  EXPECT_FALSE(connections::verifier_matches("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXK",
                                             "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
  EXPECT_EQ(connections::base64url("\xfb\xff"), "-_8");
  const std::string v = connections::new_code_verifier();
  EXPECT_GE(v.size(), 43u);
  EXPECT_LE(v.size(), 128u);
  EXPECT_NE(v, connections::new_code_verifier());
}

TEST(ConnectionsPkce, OnlyThisGatewaysCallbackIsARedirectTarget) {
  EXPECT_TRUE(
      connections::is_loopback_callback("http://127.0.0.1:8766/api/connections/google/callback"));
  for (const char* bad : {"http://evil.example/api/connections/google/callback",
                          "http://127.0.0.1:8766/api/connections/google/callback?x=1",
                          "http://127.0.0.1:/api/connections/google/callback",
                          "http://127.0.0.1:8766@evil.example/api/connections/google/callback",
                          "https://127.0.0.1:8766/api/connections/google/callback"})
    EXPECT_FALSE(connections::is_loopback_callback(bad)) << bad;
}

// A query parameter of a URL, still encoded.
std::string param(const std::string& url, const std::string& name) {
  auto q = url.find('?');
  std::string rest = url.substr(q + 1);
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    auto amp = rest.find('&', pos);
    std::string pair = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return "";
}

class ConnectionsGoogleTest : public GatewayTest {
 protected:
  const std::string client_id = "1234-abcd.apps.googleusercontent.com";
  const std::string client_secret = "GOCSPX-private-client-secret";

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string start(const std::string& provider = "gmail") {
    auto res = api_post(port_, "/api/connections/google/start",
                        {{"provider", provider},
                         {"client_id", " " + client_id + " "},
                         {"client_secret", client_secret}});
    EXPECT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.body.find(client_secret), std::string::npos);
    return res.json().value("url", "");
  }
  // Follows the consent page's redirect; answers the callback address.
  std::string consent(const std::string& url) {
    EXPECT_EQ(url.rfind(origin(), 0), 0u) << url;
    auto res = api_get(port_, url.substr(origin().size()));
    EXPECT_EQ(res.status, 302) << res.body;
    return res.header("location");
  }
  HttpResult callback(const std::string& location) {
    EXPECT_EQ(location.rfind(origin() + "/api/connections/google/callback?", 0), 0u) << location;
    // The browser comes back without the token, as a plain navigation.
    HttpCall call;
    call.target = location.substr(origin().size());
    return http_call(port_, call);
  }
  Json google_connections() {
    Json out = Json::array();
    const Json all = api_get(port_, "/api/connections").json()["connections"];
    for (const auto& c : all)
      if (c["provider"] == "gmail" || c["provider"] == "google_calendar") out.push_back(c);
    return out;
  }
  void move_clock(std::chrono::minutes by) {
    const auto t = std::chrono::system_clock::now() + by;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    ASSERT_EQ(api_post(port_, "/api/_test/clock", {{"epoch_ms", ms}}).status, 200);
  }
};

TEST_F(ConnectionsGoogleTest, ConsentConnectsOnceAndTheStateCannotBeReused) {
  const std::string url = start();
  EXPECT_EQ(url.rfind(origin() + "/api/_test/connections/google/consent?", 0), 0u) << url;
  EXPECT_EQ(param(url, "client_id"), "1234-abcd.apps.googleusercontent.com");
  EXPECT_EQ(param(url, "redirect_uri"), "http%3A%2F%2F127.0.0.1%3A" + std::to_string(port_) +
                                            "%2Fapi%2Fconnections%2Fgoogle%2Fcallback");
  EXPECT_EQ(param(url, "response_type"), "code");
  EXPECT_EQ(param(url, "code_challenge_method"), "S256");
  EXPECT_EQ(param(url, "code_challenge").size(), 43u);
  EXPECT_GE(param(url, "state").size(), 32u);
  EXPECT_NE(param(url, "scope").find("gmail.readonly"), std::string::npos);
  EXPECT_NE(param(start(), "state"), param(url, "state"));  // fresh each time

  auto ws = connect_live(port_);
  const std::string location = consent(url);
  auto done = callback(location);
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_NE(done.header("content-type").find("text/html"), std::string::npos);
  EXPECT_NE(done.body.find("Gmail is connected"), std::string::npos);
  EXPECT_FALSE(ws->until([](const Json& f) {
                   return f["type"] == "agent_event" &&
                          f["event"]["type"] == "connection_updated" &&
                          f["event"]["provider"] == "gmail";
                 }).empty());

  Json google = google_connections();
  ASSERT_EQ(google.size(), 1u);
  EXPECT_EQ(google[0]["status"], "connected");
  EXPECT_EQ(google[0]["has_secret"], true);
  EXPECT_EQ(api_get(port_, "/api/connections").body.find(client_secret), std::string::npos);

  // Only the callback is open without the token.
  HttpCall list_call;
  list_call.target = "/api/connections";
  EXPECT_EQ(http_call(port_, list_call).status, 401);

  // The same answer again: the state was used up.
  auto again = callback(location);
  EXPECT_EQ(again.status, 400);
  EXPECT_NE(again.body.find("already used"), std::string::npos);
  EXPECT_EQ(google_connections().size(), 1u);
}

TEST_F(ConnectionsGoogleTest, RefusedCallbacksStoreNothing) {
  // Expired: the consent came back eleven minutes after the start.
  const std::string late_url = start();
  move_clock(std::chrono::minutes(11));
  auto late = callback(consent(late_url));
  EXPECT_EQ(late.status, 400);
  EXPECT_NE(late.body.find("expired"), std::string::npos);
  ASSERT_EQ(api_post(port_, "/api/_test/clock", {{"reset", true}}).status, 200);

  // A code issued for another challenge (someone else's code injected into
  // this sign-in): the verifier does not answer it.
  std::string url = start();
  const std::string real = param(url, "code_challenge");
  url.replace(url.find(real), real.size(), connections::s256_challenge("some-other-verifier"));
  auto swapped = callback(consent(url));
  EXPECT_EQ(swapped.status, 400);
  EXPECT_NE(swapped.body.find("does not belong"), std::string::npos);

  // Unknown state, missing state, a refusal at the consent page.
  EXPECT_EQ(callback(origin() + "/api/connections/google/callback?code=x&state=nope").status, 400);
  EXPECT_EQ(callback(origin() + "/api/connections/google/callback?code=x").status, 400);
  auto denied = callback(consent(start() + "&deny=1"));
  EXPECT_EQ(denied.status, 400);
  EXPECT_NE(denied.body.find("access_denied"), std::string::npos);

  EXPECT_TRUE(google_connections().empty());
}

TEST_F(ConnectionsGoogleTest, StartRefusals) {
  struct Case {
    const char* name;
    Json body;
  };
  const std::vector<Case> cases = {
      {"token provider", {{"provider", "github"}, {"client_id", "a"}, {"client_secret", "b"}}},
      {"unknown provider", {{"provider", "nope"}, {"client_id", "a"}, {"client_secret", "b"}}},
      {"no client id (none stored either)", {{"provider", "gmail"}, {"client_secret", "b"}}},
      {"blank secret", {{"provider", "gmail"}, {"client_id", "a"}, {"client_secret", " "}}},
      {"client id with a space",
       {{"provider", "gmail"}, {"client_id", "a b"}, {"client_secret", "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = api_post(port_, "/api/connections/google/start", c.body);
    EXPECT_EQ(res.status, 400) << res.body;
  }
  // The consent page sends browsers only to this gateway's callback.
  auto res =
      api_get(port_,
              "/api/_test/connections/google/consent?response_type=code&state=s"
              "&code_challenge_method=S256&code_challenge=abc"
              "&redirect_uri=http%3A%2F%2Fevil.example%2Fapi%2Fconnections%2Fgoogle%2Fcallback");
  EXPECT_EQ(res.status, 400);
}

TEST_F(ConnectionsGoogleTest, ClientFromSettingsAndGooglesAddressWithoutTestHooks) {
  TempDir other;
  app::Config config = test_config(other.path());
  config.test_hooks = false;
  auto gw = start_gateway(config);
  ASSERT_TRUE(gw);
  const auto port = gw->port();
  ASSERT_EQ(api_post(port, "/api/env-keys",
                     {{"values",
                       {{"KORVEL_GOOGLE_CLIENT_ID", "999-zz.apps.googleusercontent.com"},
                        {"KORVEL_GOOGLE_CLIENT_SECRET", "GOCSPX-stored"}}}})
                .status,
            200);
  auto res = api_post(port, "/api/connections/google/start", {{"provider", "google_calendar"}});
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string url = res.json()["url"];
  EXPECT_EQ(url.rfind("https://accounts.google.com/o/oauth2/v2/auth?client_id=999-zz.apps."
                      "googleusercontent.com&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                          std::to_string(port) + "%2Fapi%2Fconnections%2Fgoogle%2Fcallback",
                      0),
            0u)
      << url;
  EXPECT_NE(param(url, "scope").find("calendar.readonly"), std::string::npos);
  EXPECT_EQ(param(url, "code_challenge").size(), 43u);
  EXPECT_EQ(url.find("GOCSPX"), std::string::npos);
  // No stand-in consent page here.
  EXPECT_EQ(api_get(port, "/api/_test/connections/google/consent").status, 404);
}

}  // namespace
}  // namespace korvel::test
