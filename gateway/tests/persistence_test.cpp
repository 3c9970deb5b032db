// Records survive a restart of the gateway on the same data directory.
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

TEST(PersistenceTest, DataSurvivesARestart) {
  TempDir dir;
  const auto config = test_config(dir.path());
  std::string cid = "desktop-keep-1";
  {
    auto gw = start_gateway(config);
    ASSERT_TRUE(gw);
    auto ws = connect_live(gw->port());
    ws->send({{"type", "message"}, {"conversation_id", cid}, {"text", "keep this"}});
    ASSERT_FALSE(ws->until([](const Json& f) { return f["type"] == "reply"; }).empty());
    api_post(gw->port(), "/api/agent-settings", {{"theme_preference", "light"}});
    api_post(gw->port(), "/api/env-keys", {{"values", {{"GEMINI_API_KEY", "g-123"}}}});
    api_post(gw->port(), "/api/models/remove", {{"model_id", "codex"}});
    api_post(gw->port(), "/api/setup/complete", Json());
    api_post(gw->port(), "/api/profile", {{"target", "soul"}, {"content", "calm"}});
  }
  auto gw = start_gateway(config);
  ASSERT_TRUE(gw);
  const auto port = gw->port();
  auto threads = api_get(port, "/api/threads").json()["threads"];
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]["title"], "keep this");
  EXPECT_EQ(api_get(port, "/api/threads/" + cid + "/messages").json()["messages"].size(), 2u);
  EXPECT_EQ(api_get(port, "/api/agent-settings").json()["settings"]["theme_preference"], "light");
  EXPECT_EQ(api_get(port, "/api/env-keys").json()["keys"][0]["name"], "GEMINI_API_KEY");
  EXPECT_EQ(api_get(port, "/api/app-info").json()["needs_setup"], false);
  EXPECT_EQ(api_get(port, "/api/profile?target=soul").json()["content"], "calm");
  // A removed seed model is not brought back.
  EXPECT_EQ(api_get(port, "/api/models").json()["available"].size(), 2u);
  EXPECT_EQ(api_get(port, "/api/search?q=KEEP").json()["hits"].size(), 2u);
}

}  // namespace
}  // namespace korvel::test
