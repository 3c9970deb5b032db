// Connections through the gateway: local projects (existing folders and new
// ones in the workspace) with their refusals, token providers whose secret
// never comes back, disconnect and delete, chat channels from the stored
// environment keys, and the live "connection_updated" event.
#include <sys/stat.h>

#include "support/test_gateway.h"

namespace korvel::test {
namespace {

class ConnectionsTest : public GatewayTest {
 protected:
  HttpResult connect(const Json& body) {
    return api_post(port_, "/api/connections/local-project", body);
  }
  Json connections() {
    auto res = api_get(port_, "/api/connections");
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json()["connections"];
  }
  static std::string canonical(const fs::path& p) { return fs::canonical(p).string(); }
};

TEST_F(ConnectionsTest, ExistingFolderIsStoredCanonical) {
  const fs::path folder = dir_.path() / "code" / "app";
  fs::create_directories(folder);
  fs::create_symlink(folder, dir_.path() / "link-to-app");

  auto ws = connect_live(port_);
  // Through a symbolic link and a "." segment: the record holds the real folder.
  auto res = connect({{"path", (dir_.path() / "link-to-app" / ".").string()}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json c = res.json()["connection"];
  EXPECT_EQ(c["provider"], "local_project");
  EXPECT_EQ(c["status"], "connected");
  EXPECT_EQ(c["path"], canonical(folder));
  EXPECT_EQ(c["meta"]["path"], canonical(folder));
  EXPECT_EQ(c["label"], "app");  // no label given: the folder's name
  EXPECT_EQ(c["has_secret"], false);
  EXPECT_FALSE(c.value("created_at", "").empty());

  auto frames = ws->until([](const Json& f) { return f["type"] == "agent_event"; });
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back()["event"]["type"], "connection_updated");
  EXPECT_EQ(frames.back()["event"]["connection_id"], c["id"]);

  Json list = connections();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], c["id"]);

  // The same folder by another spelling is a duplicate.
  auto again = connect({{"path", folder.string() + "/"}, {"label", "Other"}});
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_EQ(connections().size(), 1u);
}

TEST_F(ConnectionsTest, RefusedInputChangesNothing) {
  write_file(dir_.path() / "plain.txt", "x");
  fs::create_directories(config_.workspace_dir / "taken");
  struct Case {
    const char* name;
    Json body;
    int status;
  };
  const std::vector<Case> cases = {
      {"nothing given", Json::object(), 400},
      {"blank name and path", {{"label", "  "}, {"path", ""}}, 400},
      {"relative path", {{"path", "code/app"}}, 400},
      {"missing folder", {{"path", (dir_.path() / "nowhere").string()}}, 400},
      {"a file, not a folder", {{"path", (dir_.path() / "plain.txt").string()}}, 400},
      {"path not a text", {{"path", 42}}, 400},
      {"name with a slash", {{"label", "a/b"}}, 400},
      {"name with a backslash", {{"label", "a\\b"}}, 400},
      {"name with dot-dot", {{"label", ".."}}, 400},
      {"name escaping upwards", {{"label", "x..y"}}, 400},
      {"name that is a dot", {{"label", "."}}, 400},
      {"name with a control character", {{"label", "a\tb"}}, 400},
      {"name with NUL", {{"label", std::string("a\0b", 3)}}, 400},
      {"name of an existing workspace folder", {{"label", "taken"}}, 409},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = connect(c.body);
    EXPECT_EQ(res.status, c.status) << res.body;
    EXPECT_FALSE(res.json().value("error", "").empty());
  }
  EXPECT_TRUE(connections().empty());
  // Only the prepared folder is in the workspace: nothing was made by a refusal.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(config_.workspace_dir)) ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(fs::exists(dir_.path() / "b"));
}

TEST_F(ConnectionsTest, NameAloneMakesAWorkspaceFolder) {
  // The workspace is made on the way when it is missing.
  fs::remove_all(config_.workspace_dir);
  auto res = connect({{"label", "日本語 notes"}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json c = res.json()["connection"];
  const fs::path made = config_.workspace_dir / "日本語 notes";
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_EQ(c["path"], canonical(made));
  EXPECT_EQ(c["label"], "日本語 notes");
  EXPECT_EQ(c["name"], "日本語 notes");
  // The same name again would reuse a folder someone else may own: refused.
  EXPECT_EQ(connect({{"label", "日本語 notes"}}).status, 409);
}

TEST_F(ConnectionsTest, DisconnectKeepsTheProjectAndDeleteRemovesIt) {
  fs::create_directories(dir_.path() / "proj");
  Json c = connect({{"path", (dir_.path() / "proj").string()}, {"label", "Proj"}}).json();
  const std::string id = c["connection"]["id"];

  auto ws = connect_live(port_);
  auto off = api_post(port_, "/api/connections/" + id + "/disconnect", Json::object());
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.json()["connection"]["status"], "disconnected");
  EXPECT_FALSE(ws->until([](const Json& f) {
                   return f["type"] == "agent_event" && f["event"]["type"] == "connection_updated";
                 }).empty());
  ASSERT_EQ(connections().size(), 1u);
  EXPECT_EQ(connections()[0]["status"], "disconnected");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "proj"));

  // Connecting the folder again brings the same connection back.
  auto back = connect({{"path", (dir_.path() / "proj").string()}});
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.json()["connection"]["id"], id);
  EXPECT_EQ(back.json()["connection"]["status"], "connected");
  EXPECT_EQ(back.json()["connection"]["label"], "Proj");

  EXPECT_EQ(api_delete(port_, "/api/connections/" + id).status, 200);
  EXPECT_TRUE(connections().empty());
  EXPECT_TRUE(fs::is_directory(dir_.path() / "proj"));  // the user's folder stays
  EXPECT_EQ(api_delete(port_, "/api/connections/" + id).status, 404);
  EXPECT_EQ(api_post(port_, "/api/connections/" + id + "/disconnect", Json::object()).status, 404);
}

TEST_F(ConnectionsTest, ProvidersDescribeTheirForms) {
  auto res = api_get(port_, "/api/connections");
  ASSERT_EQ(res.status, 200);
  Json providers = res.json()["providers"];
  std::map<std::string, std::string> kinds;
  for (const auto& p : providers) {
    kinds[p["provider"].get<std::string>()] = p["auth_kind"].get<std::string>();
    EXPECT_FALSE(p.value("label", "").empty());
    EXPECT_FALSE(p.value("description", "").empty());
  }
  EXPECT_EQ(providers[0]["provider"], "local_project");
  EXPECT_EQ(kinds["gmail"], "google_oauth");
  EXPECT_EQ(kinds["google_calendar"], "google_oauth");
  for (const char* token_provider : {"notion", "slack", "github"})
    EXPECT_EQ(kinds[token_provider], "token") << token_provider;
}

TEST_F(ConnectionsTest, TokenIsStoredButNeverAnswered) {
  const std::string token = "ghp_" + std::string(36, 'Q') + "Zz9";
  auto res = api_post(port_, "/api/connections/external",
                      {{"provider", "github"}, {"token", "  " + token + "\n"}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json body = res.json();
  EXPECT_EQ(body["ok"], true);
  EXPECT_EQ(body["check"], "format");
  EXPECT_EQ(body["connection"]["has_secret"], true);
  EXPECT_EQ(body["connection"]["status"], "connected");
  const std::string id = body["connection"]["id"];

  // Not in the answer, the list, the environment keys or a second token's answer.
  const std::string needle = std::string(20, 'Q');
  EXPECT_EQ(res.body.find(needle), std::string::npos);
  EXPECT_EQ(api_get(port_, "/api/connections").body.find(needle), std::string::npos);
  EXPECT_EQ(api_get(port_, "/api/env-keys").body.find(needle), std::string::npos);
  auto second = api_post(port_, "/api/connections/external",
                         {{"provider", "github"}, {"token", "github_pat_" + needle}});
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(second.json()["connection"]["id"], id);  // one connection per provider
  EXPECT_EQ(second.body.find(needle), std::string::npos);
  EXPECT_EQ(connections().size(), 1u);

  // Disconnecting forgets the credential.
  auto off = api_post(port_, "/api/connections/" + id + "/disconnect", Json::object());
  EXPECT_EQ(off.json()["connection"]["has_secret"], false);
  EXPECT_EQ(connections()[0]["has_secret"], false);
}

TEST_F(ConnectionsTest, TokenRefusals) {
  struct Case {
    const char* name;
    Json body;
  };
  const std::vector<Case> cases = {
      {"unknown provider", {{"provider", "myspace"}, {"token", "abcdefabcdefabcdef"}}},
      {"google is not a token provider", {{"provider", "gmail"}, {"token", "abcdefabcdefabcd"}}},
      {"local project is not a token provider",
       {{"provider", "local_project"}, {"token", "abcdefabcdefabcd"}}},
      {"blank token", {{"provider", "notion"}, {"token", "   "}}},
      {"wrong prefix", {{"provider", "slack"}, {"token", "xoxp-1234567890abcdef"}}},
      {"space inside", {{"provider", "notion"}, {"token", "secret_abc def123456789"}}},
      {"token not a text", {{"provider", "notion"}, {"token", 12345678901234}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = api_post(port_, "/api/connections/external", c.body);
    EXPECT_EQ(res.status, 400) << res.body;
    EXPECT_EQ(res.json()["ok"], false);
  }
  EXPECT_TRUE(connections().empty());
}

TEST_F(ConnectionsTest, ChatChannelsComeFromEnvironmentKeys) {
  auto before = api_get(port_, "/api/channels").json();
  EXPECT_EQ(before["telegram"]["tokenSet"], false);
  EXPECT_EQ(before["discord"]["tokenSet"], false);

  ASSERT_EQ(api_post(port_, "/api/env-keys",
                     {{"values",
                       {{"KORVEL_TELEGRAM_BOT_TOKEN", "123:telegram-secret-value"},
                        {"KORVEL_TELEGRAM_ALLOWED_USER_IDS", "11,22"},
                        {"KORVEL_TELEGRAM_LISTEN_CHAT_IDS", "-100"}}}})
                .status,
            200);
  auto after = api_get(port_, "/api/channels");
  EXPECT_EQ(after.body.find("telegram-secret-value"), std::string::npos);
  Json ch = after.json();
  EXPECT_EQ(ch["telegram"]["tokenSet"], true);
  EXPECT_EQ(ch["telegram"]["allowedUserIds"], "11,22");
  EXPECT_EQ(ch["telegram"]["listenChatIds"], "-100");
  EXPECT_EQ(ch["discord"]["tokenSet"], false);
  EXPECT_EQ(ch["discord"]["listenChannelIds"], "");

  auto list = api_get(port_, "/api/connections");
  EXPECT_EQ(list.body.find("telegram-secret-value"), std::string::npos);
  Json conns = list.json()["connections"];
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0]["provider"], "telegram");
  EXPECT_EQ(conns[0]["status"], "connected");
  // They are managed in the channel settings, not here.
  EXPECT_EQ(api_delete(port_, "/api/connections/" + conns[0]["id"].get<std::string>()).status, 400);
}

}  // namespace
}  // namespace korvel::test
