// Backing up a populated data folder and restoring it.
#include <atomic>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "backup_support.h"

namespace korvel::test {
namespace {

using BackupRoundTripTest = GatewayTest;

// Collects the filename of every memo the gateway lists. It goes through get_when_back, so it also
// works while the listener is coming back after a restore or a restart. A memo without a filename
// member is counted under the empty name.
std::set<std::string> memo_names(std::uint16_t port) {
  std::set<std::string> names;
  auto res = get_when_back(port, "/api/memos");
  EXPECT_EQ(res.status, 200) << res.body;
  const Json body = res.json();
  for (const auto& m : body["memos"]) names.insert(m.value("filename", ""));
  return names;
}

// Collects stored key names the same way as memo_names. Here a missing name member has no default,
// so get<std::string> throws on it.
std::set<std::string> key_names(std::uint16_t port) {
  std::set<std::string> names;
  auto res = get_when_back(port, "/api/env-keys");
  EXPECT_EQ(res.status, 200) << res.body;
  const Json body = res.json();
  for (const auto& k : body["keys"]) names.insert(k["name"].get<std::string>());
  return names;
}

TEST_F(BackupRoundTripTest, RestoreBringsBackWhatWasExported) {
  const fs::path data = config_.data_dir;
  // populate leaves one conversation, one memo, one key, the dark theme, a soul profile and a
  // skill output file. The checks after the import compare against exactly this set.
  populate(port_, data);

  auto exported = api_post(port_, "/api/data/export", Json::object());
  ASSERT_EQ(exported.status, 200) << exported.body;
  auto e = exported.json();
  const fs::path archive = e["archive_path"].get<std::string>();
  EXPECT_EQ(archive.parent_path(), data / "exports");
  // rfind at position 0 only tests for a prefix: it returns 0 when the name starts with it and
  // npos otherwise.
  EXPECT_EQ(archive.filename().string().rfind("korvel-backup-", 0), 0u);
  // 0600 means read and write for the owner only; the archive holds the key stored by populate.
  EXPECT_EQ(file_mode(archive), 0600u);
  // The reported byte_size must equal the size of the finished file on disk.
  EXPECT_EQ(e["byte_size"], fs::file_size(archive));
  EXPECT_FALSE(e["size_label"].get<std::string>().empty());
  EXPECT_TRUE(e["warnings"].empty());
  std::set<std::string> items;
  for (const auto& i : e["items"]) items.insert(i["name"].get<std::string>());
  // The database and both folders are packed. The exports folder that receives the archive is not
  // listed among the items.
  for (const char* item : {"gateway.db", "notes", "skill-outputs"})
    EXPECT_EQ(items.count(item), 1u);
  EXPECT_EQ(items.count("exports"), 0u);
  // Only the finished archive is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), {}), 1);

  // Everything changes after the backup.
  chat(port_, "desktop-later-2", "something newer");
  // Each change here is one the restore must undo. The deleted Harbour.md must return, Later.md
  // and LATER_KEY must be gone, and the theme must go back to dark.
  ASSERT_EQ(api_delete(port_, "/api/memos/Harbour.md").status, 200);
  ASSERT_EQ(api_post(port_, "/api/memos", {{"filename", "Later.md"}, {"content", "later"}}).status,
            200);
  ASSERT_EQ(api_post(port_, "/api/env-keys", {{"values", {{"LATER_KEY", "x"}}}}).status, 200);
  ASSERT_EQ(api_post(port_, "/api/agent-settings", {{"theme_preference", "light"}}).status, 200);

  // The import swaps in the archived data and restarts the listener, which is why every read below
  // goes through get_when_back.
  auto restored = api_post(port_, "/api/data/import", {{"archive_path", archive.string()}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  auto r = restored.json();
  EXPECT_EQ(r["restarting"], true);
  EXPECT_EQ(r["dev_link"], false);
  EXPECT_GE(r["entry_count"].get<int>(), 5);
  // The data being replaced is moved under backups rather than deleted; its contents are checked
  // further down.
  const fs::path kept = r["backup_path"].get<std::string>();
  EXPECT_EQ(kept.parent_path(), data / "backups");

  // The backup's data is what the gateway serves now.
  auto threads = get_when_back(port_, "/api/threads").json()["threads"];
  // Only the conversation from populate is present; desktop-later-2, made after the export, is
  // gone.
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]["id"], "desktop-kept-1");
  EXPECT_EQ(get_when_back(port_, "/api/threads/desktop-kept-1/messages").json()["messages"].size(),
            2u);
  // Search finds the word from the archived conversation, so search answers from the restored data
  // too.
  EXPECT_EQ(get_when_back(port_, "/api/search?q=lighthouse").json()["hits"].size(), 2u);
  EXPECT_EQ(memo_names(port_), (std::set<std::string>{"Harbour.md"}));
  EXPECT_EQ(key_names(port_), (std::set<std::string>{"OPENAI_API_KEY"}));
  EXPECT_EQ(get_when_back(port_, "/api/agent-settings").json()["settings"]["theme_preference"],
            "dark");
  EXPECT_EQ(get_when_back(port_, "/api/profile?target=soul").json()["content"], "calm");
  // A file that populate wrote straight to disk, not through the API, comes back as well.
  EXPECT_TRUE(fs::exists(data / "skill-outputs/news/2026-01-31.md"));

  // The data it replaced is kept whole beside it.
  EXPECT_TRUE(fs::exists(kept / "notes/Later.md"));
  // kept is the state just before the import, with Later.md present and Harbour.md already
  // deleted.
  EXPECT_FALSE(fs::exists(kept / "notes/Harbour.md"));
  EXPECT_TRUE(fs::exists(kept / "gateway.db"));
  // No staging left behind.
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_NE(entry.path().filename().string().rfind(".import-", 0), 0u) << entry.path();

  // And it survives a restart of the whole gateway.
  gateway_.reset();
  // A fresh gateway on the same config reads only what is on disk. These checks show the restore
  // reached the folder and was not held only in the old process.
  gateway_ = start_gateway(config_);
  ASSERT_TRUE(gateway_);
  EXPECT_EQ(memo_names(gateway_->port()), (std::set<std::string>{"Harbour.md"}));
  EXPECT_EQ(key_names(gateway_->port()), (std::set<std::string>{"OPENAI_API_KEY"}));
}

// Writes sent while a restore runs are refused (409) or kept: each one the
// gateway acknowledged is in the restored data or in the data kept from
// before the restore; none is lost between the two.
TEST_F(BackupRoundTripTest, WritesDuringARestoreAreRefusedOrKept) {
  // Enough memos that unpacking takes a moment.
  for (int i = 0; i < 40; ++i)
    write_file(config_.data_dir / "notes" / ("bulk-" + std::to_string(i) + ".md"),
               std::string(256u << 10, static_cast<char>('a' + i % 26)));
  // Forty files of 256 KiB each make the archive large enough that the import takes measurable
  // time.
  auto exported = api_post(port_, "/api/data/export", Json::object());
  ASSERT_EQ(exported.status, 200) << exported.body;
  const std::string archive = exported.json()["archive_path"];

  // Cleared by the restore thread when the import call returns, which ends the write loop below.
  std::atomic<bool> restoring{true};
  HttpResult restored;
  // The import runs on its own thread so that this thread's writes land before, during and after
  // the swap.
  std::thread restore([&] {
    restored = api_post(port_, "/api/data/import", {{"archive_path", archive}});
    restoring = false;
  });
  std::vector<std::string> acknowledged;
  int refused = 0;
  // The loop always runs at least three rounds, even if the restore is already over, and continues
  // until it is.
  for (int i = 0; restoring || i < 3; ++i) {
    const std::string text = "written during the restore " + std::to_string(i);
    HttpResult res;
    try {
      res = api_post(port_, "/api/skill/todo-add", {{"args", {{"text", text}}}});
    } catch (const std::exception&) {
      continue;  // the listener restarts after the restore
    }
    if (res.status == 200) {
      acknowledged.push_back(text);
    } else {
      // Any write that is not accepted must be a 409 refusal; any other status fails the test.
      EXPECT_EQ(res.status, 409) << res.body;
      ++refused;
    }
  }
  restore.join();
  ASSERT_EQ(restored.status, 200) << restored.body;
  const std::string kept_db = restored.json()["backup_path"].get<std::string>() + "/gateway.db";
  const std::string live = get_when_back(port_, "/api/todos").body;
  std::string before;
  {
    // The kept database is read as raw bytes and searched as text, without opening it as a
    // database.
    std::ifstream in(kept_db, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    before = s.str();
  }
  for (const auto& text : acknowledged) {
    EXPECT_TRUE(live.find(text) != std::string::npos || before.find(text) != std::string::npos)
        << text << " was acknowledged but is in neither the restored nor the earlier data";
  }
  // Printed for information only; neither count has to be nonzero.
  std::cout << acknowledged.size() << " writes kept, " << refused
            << " refused during the restore\n";
}

}  // namespace
}  // namespace korvel::test
