// Remote access: the tailnet share driven through a stand-in `tailscale`
// program, its token-only listener, and the sleep lock.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_gateway.h"

namespace korvel::test {
namespace {

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_program(const fs::path& file, const std::string& text) {
  write_file(file, text);
  ::chmod(file.c_str(), 0755);
}

// A stand-in for the tailscale command line: the state it reports is read
// from a file beside it; every call is logged. Only shell built-ins are used,
// since PATH holds nothing but this folder.
std::string fake_tailscale(const fs::path& bin) {
  const std::string dir = bin.string();
  return "#!/bin/sh\n"
         "read -r state < '" +
         dir +
         "/state'\n"
         "echo \"$*\" >> '" +
         dir +
         "/calls'\n"
         "running='{\"BackendState\":\"Running\",\"Self\":{\"DNSName\":\"mac.tail1234.ts.net.\","
         "\"TailscaleIPs\":[\"100.101.102.103\",\"fd7a:115c::1\"]}}'\n"
         "case \"$1\" in\n"
         "status)\n"
         "  case \"$state\" in\n"
         "  running|serve-disabled) echo \"$running\" ;;\n"
         "  stopped) echo '{\"BackendState\":\"Stopped\",\"Self\":{}}' ;;\n"
         "  needs-login) echo '{\"BackendState\":\"NeedsLogin\","
         "\"AuthURL\":\"https://login.tailscale.com/a/abc123\"}' ;;\n"
         "  machine-auth) echo '{\"BackendState\":\"NeedsMachineAuth\"}' ;;\n"
         "  daemon-down) echo 'failed to connect to local tailscaled; it does not appear to be "
         "running' >&2; exit 1 ;;\n"
         "  esac ;;\n"
         "serve)\n"
         "  if [ \"$state\" = serve-disabled ] && [ \"$2\" != reset ]; then\n"
         "    echo 'Serve is not enabled on your tailnet.' >&2\n"
         "    echo 'To enable, visit:' >&2\n"
         "    echo '' >&2\n"
         "    echo '         https://login.tailscale.com/f/serve?node=nABC' >&2\n"
         "    exit 1\n"
         "  fi ;;\n"
         "esac\n"
         "exit 0\n";
}

class TunnelTest : public GatewayTest {
 protected:
  void SetUp() override {
    bin_ = dir_.path() / "bin";
    fs::create_directories(bin_);
    write_program(bin_ / "tailscale", fake_tailscale(bin_));
    set_state("running");
    // Set before the gateway starts: its threads read the environment.
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", bin_.c_str(), 1);
    GatewayTest::SetUp();
  }
  void TearDown() override {
    GatewayTest::TearDown();
    ::setenv("PATH", saved_path_.c_str(), 1);
  }
  void set_state(const std::string& s) { write_file(bin_ / "state", s + "\n"); }
  std::string calls() { return read_all(bin_ / "calls"); }

  fs::path bin_;
  std::string saved_path_;
};

TEST_F(TunnelTest, FailedStartsNameTheReason) {
  struct Case {
    const char* state;  // nullptr: no tailscale program at all
    const char* error;
    const char* setup_url;
  };
  const Case cases[] = {
      {nullptr, "tailscale_not_installed", ""},
      {"stopped", "tailscale_not_connected", ""},
      {"daemon-down", "tailscale_not_connected", ""},
      {"needs-login", "tailscale_setup_required", "https://login.tailscale.com/a/abc123"},
      {"machine-auth", "tailscale_setup_required", ""},
      {"serve-disabled", "tailscale_setup_required",
       "https://login.tailscale.com/f/serve?node=nABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state ? c.state : "not installed");
    if (c.state) {
      write_program(bin_ / "tailscale", fake_tailscale(bin_));
      set_state(c.state);
    } else {
      fs::remove(bin_ / "tailscale");
    }
    auto res = api_post(port_, "/api/tunnel/start", Json::object());
    ASSERT_EQ(res.status, 200);
    auto body = res.json();
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(body["tunnel"]["status"], "error");
    EXPECT_EQ(body["tunnel"]["error"], c.error);
    EXPECT_EQ(body["tunnel"].value("setupUrl", ""), c.setup_url);
    EXPECT_TRUE(body["access_url"].is_null());
    EXPECT_TRUE(body["qr_data_url"].is_null());
    // The failure is what the access information reports afterwards.
    EXPECT_EQ(api_get(port_, "/api/access-info").json()["tunnel"]["error"], c.error);
  }
  // A refused share left nothing forwarding: serve was asked once and failed.
  EXPECT_EQ(calls().find("serve reset"), std::string::npos);
}

TEST_F(TunnelTest, RunningShareNeedsTheTokenAndStops) {
  auto before = api_get(port_, "/api/access-info").json();
  EXPECT_EQ(before["tunnel"]["status"], "stopped");
  EXPECT_EQ(before["local_url"], "http://127.0.0.1:" + std::to_string(port_));

  auto started = api_post(port_, "/api/tunnel/start", Json::object()).json();
  ASSERT_EQ(started["tunnel"]["status"], "running") << started.dump();
  EXPECT_EQ(started["tunnel"]["url"], "https://mac.tail1234.ts.net");
  EXPECT_EQ(started["access_url"], std::string("https://mac.tail1234.ts.net/?token=") + kToken);
  EXPECT_EQ(started["tailnet_address"], "100.101.102.103");
  const std::string qr = started["qr_data_url"];
  EXPECT_EQ(qr.rfind("data:image/svg+xml;base64,", 0), 0u);
  EXPECT_EQ(api_get(port_, "/api/access-info").json()["access_url"], started["access_url"]);

  // tailscale forwards to a listener of its own on the loopback address.
  const std::string log = calls();
  const std::string marker = "serve --bg --yes --https=443 http://127.0.0.1:";
  auto at = log.find(marker);
  ASSERT_NE(at, std::string::npos) << log;
  const auto tunnel_port = static_cast<std::uint16_t>(std::stoi(log.substr(at + marker.size())));
  ASSERT_NE(tunnel_port, port_);

  // Through the share even the desktop page's origin needs the token; the
  // main port still lets the desktop page in without one.
  const std::map<std::string, std::string> desktop = {{"Origin", "korvel-app://localhost"}};
  struct Call {
    const char* name;
    std::string target;
    std::map<std::string, std::string> headers;
    int status;
  };
  const Call through_tunnel[] = {
      {"desktop origin", "/api/threads", desktop, 401},
      {"no origin", "/api/threads", {}, 401},
      {"health", "/health", {}, 401},
      {"wrong token", "/api/threads", {{"x-korvel-local-token", "nope"}}, 401},
      {"token", "/api/threads", {{"x-korvel-local-token", kToken}}, 200},
  };
  for (const auto& c : through_tunnel) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(http_call(tunnel_port, {"GET", c.target, c.headers, ""}).status, c.status);
  }
  EXPECT_EQ(http_call(port_, {"GET", "/api/threads", desktop, ""}).status, 200);
  // A second start keeps the running share.
  EXPECT_EQ(api_post(port_, "/api/tunnel/start", Json::object()).json()["tunnel"]["status"],
            "running");

  auto stopped = api_post(port_, "/api/tunnel/stop", Json::object()).json();
  EXPECT_EQ(stopped["tunnel"]["status"], "stopped");
  EXPECT_TRUE(stopped["access_url"].is_null());
  EXPECT_NE(calls().find("serve reset"), std::string::npos);
  EXPECT_ANY_THROW(http_call(tunnel_port, {"GET", "/api/threads", {}, ""}));
}

TEST_F(TunnelTest, PreventSleepHoldsALockWhileEnabled) {
  // No systemd-inhibit on PATH: not supported.
  auto info = api_get(port_, "/api/access-info").json();
  EXPECT_EQ(info["prevent_sleep"], (Json{{"enabled", false}, {"supported", false}}));
  auto refused = api_post(port_, "/api/power/prevent-sleep", {{"enabled", true}}).json();
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["prevent_sleep"]["enabled"], false);
  EXPECT_EQ(api_post(port_, "/api/power/prevent-sleep", {{"enabled", "yes"}}).status, 400);

  // A stand-in that holds on like the real program.
  write_program(bin_ / "systemd-inhibit", "#!/bin/sh\necho \"$*\" > '" + bin_.string() +
                                              "/inhibit-args'\nexec /bin/sleep 600\n");
  auto on = api_post(port_, "/api/power/prevent-sleep", {{"enabled", true}}).json();
  EXPECT_EQ(on["ok"], true);
  EXPECT_EQ(on["prevent_sleep"], (Json{{"enabled", true}, {"supported", true}}));
  EXPECT_NE(read_all(bin_ / "inhibit-args").find("--what=idle:sleep"), std::string::npos);
  auto off = api_post(port_, "/api/power/prevent-sleep", {{"enabled", false}}).json();
  EXPECT_EQ(off["prevent_sleep"], (Json{{"enabled", false}, {"supported", true}}));
}

TEST_F(TunnelTest, LockThatCannotHoldCountsAsUnsupported) {
  // Without a login manager the real program ends at once.
  write_program(bin_ / "systemd-inhibit", "#!/bin/sh\nexit 1\n");
  auto res = api_post(port_, "/api/power/prevent-sleep", {{"enabled", true}}).json();
  EXPECT_EQ(res["ok"], false);
  EXPECT_FALSE(res.value("error", std::string()).empty());
  EXPECT_EQ(res["prevent_sleep"], (Json{{"enabled", false}, {"supported", false}}));
}

}  // namespace
}  // namespace korvel::test
