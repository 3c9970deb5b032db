// Records survive a restart of the gateway on the same data directory, and a
// database written before the text index gets one.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "store/store.h"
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
    api_post(gw->port(), "/api/models", {{"role", "builder"}, {"model_id", "claude-code"}});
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

TEST(PersistenceTest, OlderDatabaseIsIndexedForSearchOnOpen) {
  TempDir dir;
  const auto config = test_config(dir.path());
  fs::create_directories(config.data_dir);
  {
    // The records table as it was before the indexes, with one conversation.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((config.data_dir / "gateway.db").c_str(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE records (collection TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,"
        " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, pos INTEGER NOT NULL,"
        " PRIMARY KEY (collection, id));"
        "INSERT INTO records VALUES ('threads', 'old-1', '{\"title\":\"Harbour plans\","
        "\"message_count\":1}', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', 0);"
        "INSERT INTO records VALUES ('messages/old-1', 'm-1', '{\"role\":\"user\","
        "\"content\":\"Where do the ferries leave from?\"}', '2025-01-01T00:00:00.000Z',"
        " '2025-01-01T00:00:00.000Z', 0);";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  auto gw = start_gateway(config);
  ASSERT_TRUE(gw);
  const auto port = gw->port();
  auto hits = api_get(port, "/api/search?q=ferries").json()["hits"];
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["conversation_id"], "old-1");
  EXPECT_EQ(hits[0]["title"], "Harbour plans");
  EXPECT_EQ(api_get(port, "/api/search?q=harbour").json()["hits"][0]["role"], "title");
  // New messages go on after the old ones and are found too.
  auto ws = connect_live(port);
  ws->send({{"type", "message"}, {"conversation_id", "old-1"}, {"text", "And the ferry times?"}});
  ASSERT_FALSE(ws->until([](const Json& f) { return f["type"] == "reply"; }).empty());
  auto messages = api_get(port, "/api/threads/old-1/messages").json()["messages"];
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0]["content"], "Where do the ferries leave from?");
  EXPECT_EQ(api_get(port, "/api/threads").json()["threads"][0]["message_count"], 3);
  EXPECT_EQ(api_get(port, "/api/search?q=ferry%20times").json()["hits"].size(), 2u);
}

// Commits leave copying the write-ahead log into the database (with its sync
// to disk) to the store's own thread: the log is copied once it has grown,
// with no further write, and nothing is left in it after the store closes.
TEST(PersistenceTest, WriteAheadLogIsCopiedIntoTheDatabaseInTheBackground) {
  TempDir dir;
  const fs::path file = dir.path() / "store.db";
  std::string error;
  auto store = store::Store::open(file.string(), error);
  ASSERT_TRUE(store) << error;
  // 6 MiB in 96 commits, past the log's limit of 1,000 pages (4 MB).
  const std::string blob(64 * 1024, 'x');
  for (int i = 0; i < 96; ++i) store->put("blobs", "b" + std::to_string(i), {{"data", blob}});
  constexpr std::uintmax_t copied = 3u * 1024 * 1024;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (fs::file_size(file) < copied && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(fs::file_size(file), copied);
  store.reset();
  EXPECT_FALSE(fs::exists(file.string() + "-wal"));
  auto again = store::Store::open(file.string(), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->count("blobs"), 96u);
}

}  // namespace
}  // namespace korvel::test
