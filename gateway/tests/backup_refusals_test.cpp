// Archives and paths a backup or restore must refuse, leaving the current
// data as it was.
#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "backup/archive.h"
#include "backup_support.h"

namespace korvel::test {
namespace {

struct Entry {
  Entry(std::string n, std::string c, mode_t t = AE_IFREG, std::string l = {}, bool h = false)
      : name(std::move(n)), content(std::move(c)), type(t), link(std::move(l)), hard(h) {}
  std::string name;
  std::string content;
  mode_t type;
  std::string link;  // symbolic or hard link target
  bool hard;
};

// Writes a gzip-compressed tar holding exactly the given entries.
void write_archive(const fs::path& file, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    if (e.hard) {
      archive_entry_set_hardlink(entry, e.link.c_str());
    } else if (!e.link.empty()) {
      archive_entry_set_symlink(entry, e.link.c_str());
    }
    archive_entry_set_size(
        entry, e.type == AE_IFREG && !e.hard ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.content.empty()) {
      archive_write_data(a, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A database file with one table, as SQLite writes it.
std::string database_bytes(const fs::path& scratch, const char* sql) {
  const fs::path file = scratch / "made.db";
  fs::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string bytes = read_all(file);
  fs::remove(file);
  return bytes;
}

const std::string kManifest =
    R"({"format":"korvel-backup","format_version":1,"app_version":"0.1.37",)"
    R"("created_at":"2026-01-31T00:00:00Z","items":[{"name":"gateway.db","kind":"database"}]})";

class BackupRefusalsTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    populate(port_, config_.data_dir);
  }

  // The current data, as the refusals must leave it.
  void expect_untouched() {
    auto memos = api_get(port_, "/api/memos").json()["memos"];
    ASSERT_EQ(memos.size(), 1u);
    EXPECT_EQ(memos[0]["filename"], "Harbour.md");
    EXPECT_EQ(api_get(port_, "/api/agent-settings").json()["settings"]["theme_preference"], "dark");
    EXPECT_EQ(api_get(port_, "/api/threads").json()["threads"].size(), 1u);
    EXPECT_EQ(read_all(config_.data_dir / "notes/Harbour.md"), "# Harbour\nboats and gulls\n");
    for (const auto& entry : fs::directory_iterator(config_.data_dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name.rfind(".import-", 0), 0u) << name;
      EXPECT_NE(name, "backups") << "nothing was moved aside";
    }
  }

  fs::path scratch() {
    fs::path p = dir_.path() / "scratch";
    fs::create_directories(p);
    return p;
  }
};

TEST_F(BackupRefusalsTest, BrokenOrForeignArchivesAreRefused) {
  const fs::path s = scratch();
  const std::string good_db = database_bytes(
      s,
      "CREATE TABLE records (collection TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,"
      " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, pos INTEGER NOT NULL,"
      " PRIMARY KEY (collection, id))");
  const std::string foreign_db = database_bytes(s, "CREATE TABLE photos (id INTEGER)");
  std::string damaged_db = good_db;
  // Page 2 onwards of the file scrambled: the header still says SQLite.
  for (std::size_t i = 4096; i < damaged_db.size(); ++i) damaged_db[i] = static_cast<char>(i * 7);
  if (damaged_db.size() <= 4096) damaged_db += std::string(4096, '\x5a');

  // A real export, cut short.
  auto exported = api_post(port_, "/api/data/export", Json::object()).json();
  const std::string whole = read_all(exported["archive_path"].get<std::string>());
  const fs::path truncated = s / "truncated.tar.gz";
  write_file(truncated, whole.substr(0, whole.size() / 2));

  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  const Entry manifest{"manifest.json", kManifest};
  const Entry db{"gateway.db", good_db};
  const std::vector<Case> cases = {
      {"climbs out with ..", {manifest, db, {"notes/../../escaped.txt", "x"}}},
      {"starts at ..", {manifest, db, {"../escaped.txt", "x"}}},
      {"absolute name", {manifest, db, {(dir_.path() / "escaped.txt").string(), "x"}}},
      {"symbolic link", {manifest, db, {"notes/link.md", "", AE_IFLNK, "/etc/passwd"}}},
      {"hard link", {manifest, db, {"notes/hard.md", "", AE_IFREG, "gateway.db", true}}},
      {"device", {manifest, db, {"notes/dev", "", AE_IFCHR}}},
      {"unknown top-level name", {manifest, db, {"token", "stolen"}}},
      {"no manifest", {db, {"notes/a.md", "a"}}},
      {"manifest of another format", {{"manifest.json", R"({"format":"zip"})"}, db}},
      {"newer format",
       {{"manifest.json",
         R"({"format":"korvel-backup","format_version":99,"items":[{"name":"gateway.db"}]})"},
        db}},
      {"no database", {manifest}},
      {"notes as a file", {manifest, db, {"notes", "not a folder"}}},
      {"skills as a file", {manifest, db, {"skills", "not a folder"}}},
      {"to-do attachments as a file", {manifest, db, {"todo-attachments", "not a folder"}}},
      {"format 0",
       {{"manifest.json",
         R"({"format":"korvel-backup","format_version":0,"items":[{"name":"gateway.db"}]})"},
        db}},
      {"damaged database", {manifest, {"gateway.db", damaged_db}}},
      {"not our database", {manifest, {"gateway.db", foreign_db}}},
      {"database that is not SQLite", {manifest, {"gateway.db", "hello, not a database"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = s / "case.tar.gz";
    fs::remove(file);
    write_archive(file, c.entries);
    auto res = api_post(port_, "/api/data/import", {{"archive_path", file.string()}});
    EXPECT_EQ(res.status, 400) << res.body;
    EXPECT_FALSE(res.json().value("error", std::string()).empty());
    if (std::string(c.name) == "format 0") {
      EXPECT_EQ(res.json()["error"].get<std::string>().find("newer"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(config_.data_dir / "escaped.txt"));
    expect_untouched();
  }

  for (const auto& [name, file] : std::vector<std::pair<std::string, fs::path>>{
           {"truncated", truncated}, {"not an archive", s / "plain.tar.gz"}}) {
    SCOPED_TRACE(name);
    if (name == "not an archive") write_file(file, "just some text, not gzip");
    auto res = api_post(port_, "/api/data/import", {{"archive_path", file.string()}});
    EXPECT_EQ(res.status, 400) << res.body;
    expect_untouched();
  }
}

// A backup's database brings only its records: whatever else its schema
// holds is left behind (and named), so the restored gateway writes and
// starts as ever; a database of a newer schema is refused.
TEST_F(BackupRefusalsTest, ABackupDatabaseBringsOnlyItsRecords) {
  const fs::path s = scratch();
  const std::string records =
      "CREATE TABLE records (collection TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,"
      " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, pos INTEGER NOT NULL,"
      " PRIMARY KEY (collection, id));"
      "INSERT INTO records VALUES ('todos', 'todo-kept', '{\"text\":\"from the backup\"}',"
      " '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 0);";
  struct Case {
    const char* name;
    std::string extra;     // SQL run on the backup's database
    const char* left_out;  // named in the warnings; nullptr: refused
  };
  const std::vector<Case> cases = {
      {"newer database version", "PRAGMA user_version = 99;", nullptr},
      {"records as a view",
       "ALTER TABLE records RENAME TO r2; CREATE VIEW records AS SELECT * FROM r2;", nullptr},
      {"trigger that wipes to-dos",
       "CREATE TRIGGER wipe AFTER INSERT ON records BEGIN"
       " DELETE FROM records WHERE collection = 'todos'; END;",
       "trigger wipe"},
      {"trigger that blocks every write",
       "CREATE TRIGGER block BEFORE INSERT ON records BEGIN"
       " SELECT RAISE(ABORT, 'blocked by imported trigger'); END;",
       "trigger block"},
      {"view", "CREATE VIEW everything AS SELECT * FROM records;", "view everything"},
      {"unknown table", "CREATE TABLE extra (x); INSERT INTO extra VALUES (1);", "table extra"},
      {"another page size", "PRAGMA page_size = 8192; VACUUM;", nullptr},
  };
  // Refusals first: they leave the populated data as it was.
  for (const bool refusals : {true, false}) {
    for (const auto& c : cases) {
      const bool refused = std::string(c.name) == "newer database version" ||
                           std::string(c.name) == "records as a view";
      if (refused != refusals) continue;
      SCOPED_TRACE(c.name);
      const fs::path file = s / "case.tar.gz";
      fs::remove(file);
      write_archive(file, {{"manifest.json", kManifest},
                           {"gateway.db", database_bytes(s, (records + c.extra).c_str())}});
      auto res = api_post(port_, "/api/data/import", {{"archive_path", file.string()}});
      if (refused) {
        EXPECT_EQ(res.status, 400) << res.body;
        expect_untouched();
        continue;
      }
      ASSERT_EQ(res.status, 200) << res.body;
      if (c.left_out) {
        EXPECT_NE(res.json()["warnings"].dump().find(c.left_out), std::string::npos) << res.body;
      }
      // Writes work and keep what is there; the schema is the gateway's own.
      EXPECT_EQ(get_when_back(port_, "/api/todos").json()["items"].size(), 1u);
      for (const char* text : {"first", "second"}) {
        auto add = api_post(port_, "/api/skill/todo-add", {{"args", {{"text", text}}}});
        EXPECT_EQ(add.status, 200) << add.body;
      }
      EXPECT_EQ(api_get(port_, "/api/todos").json()["items"].size(), 3u);
      gateway_.reset();
      gateway_ = start_gateway(config_);
      ASSERT_TRUE(gateway_);
      port_ = gateway_->port();
      EXPECT_EQ(api_get(port_, "/api/todos").json()["items"].size(), 3u);
      sqlite3* db = nullptr;
      sqlite3_open_v2((config_.data_dir / "gateway.db").c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT count(*) FROM sqlite_master WHERE name IN"
                         " ('wipe', 'block', 'everything', 'extra')",
                         -1, &st, nullptr);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
      EXPECT_EQ(sqlite3_column_int(st, 0), 0);
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
  }
}

TEST_F(BackupRefusalsTest, RestoreTakesOnlyARegularFile) {
  const fs::path s = scratch();
  auto exported = api_post(port_, "/api/data/export", Json::object()).json();
  const fs::path archive = exported["archive_path"].get<std::string>();
  fs::create_symlink(archive, s / "link.tar.gz");
  struct Case {
    const char* name;
    Json body;
    int status;
  };
  const Case cases[] = {
      {"relative path", {{"archive_path", "exports/backup.tar.gz"}}, 400},
      {"symbolic link to a backup", {{"archive_path", (s / "link.tar.gz").string()}}, 400},
      {"folder", {{"archive_path", s.string()}}, 400},
      {"missing file", {{"archive_path", (s / "none.tar.gz").string()}}, 404},
      {"no path", Json::object(), 400},
      {"path that is not text", {{"archive_path", 7}}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(api_post(port_, "/api/data/import", c.body).status, c.status);
    expect_untouched();
  }
}

TEST_F(BackupRefusalsTest, ExportWritesOnlyANewOrEarlierArchive) {
  const fs::path s = scratch();
  write_file(s / "notes.tar.gz", "my precious notes");
  write_file(s / "target.txt", "link target");
  fs::create_symlink(s / "target.txt", s / "link.tar.gz");
  fs::create_directories(s / "folder.tar.gz");
  ASSERT_EQ(::mkfifo((s / "fifo.tar.gz").c_str(), 0600), 0);
  write_archive(s / "other.tar.gz", {{"photos/cat.jpg", "meow"}});
  const std::string other_archive = read_all(s / "other.tar.gz");
  fs::create_directories(s / "real");
  fs::create_directory_symlink(s / "real", s / "linked");
  struct Case {
    const char* name;
    std::string out_file;
  };
  const Case cases[] = {
      {"relative path", "backup.tar.gz"},
      {"other extension", (s / "backup.zip").string()},
      {"bare extension", (s / ".tar.gz").string()},
      {"existing file that is no archive", (s / "notes.tar.gz").string()},
      {"symbolic link", (s / "link.tar.gz").string()},
      {"folder", (s / "folder.tar.gz").string()},
      {"special file", (s / "fifo.tar.gz").string()},
      {"missing folder", (s / "nowhere/backup.tar.gz").string()},
      {"gzip archive that is not ours", (s / "other.tar.gz").string()},
      {"folder reached through a link", (s / "linked/backup.tar.gz").string()},
      {"the data folder", (config_.data_dir / "backup.tar.gz").string()},
      {"a record folder", (config_.data_dir / "notes/backup.tar.gz").string()},
      {"line break in the name", (s / "new\nline.tar.gz").string()},
      {"tab in the folder", (s / "a\tb/backup.tar.gz").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = api_post(port_, "/api/data/export", {{"out_file", c.out_file}});
    EXPECT_EQ(res.status, 400) << res.body;
  }
  EXPECT_EQ(read_all(s / "notes.tar.gz"), "my precious notes");
  EXPECT_EQ(read_all(s / "target.txt"), "link target");
  EXPECT_TRUE(fs::is_symlink(s / "link.tar.gz"));
  EXPECT_EQ(read_all(s / "other.tar.gz"), other_archive);
  EXPECT_TRUE(fs::is_empty(s / "real"));
  EXPECT_FALSE(fs::exists(config_.data_dir / "backup.tar.gz"));
  // The data folder's exports folder is where exports go by default.
  fs::create_directories(config_.data_dir / "exports");
  EXPECT_EQ(api_post(port_, "/api/data/export",
                     {{"out_file", (config_.data_dir / "exports/mine.tar.gz").string()}})
                .status,
            200);
  EXPECT_EQ(api_post(port_, "/api/data/export", {{"out_file", 5}}).status, 400);

  // A new name is written; an earlier archive under it may be replaced.
  const fs::path target = s / "mine.tar.gz";
  for (int round = 0; round < 2; ++round) {
    auto res = api_post(port_, "/api/data/export", {{"out_file", target.string()}});
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.json()["archive_path"], target.string());
    EXPECT_EQ(file_mode(target), 0600u);
  }
  // Nothing but the archives and the fixtures in the folder.
  for (const auto& entry : fs::directory_iterator(s))
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST(BackupExtractTest, LimitsCountWhatIsUnpacked) {
  TempDir dir;
  const fs::path file = dir.path() / "a.tar.gz";
  write_archive(file, {{"notes/", "", AE_IFDIR},
                       {"notes/a.md", std::string(3000, 'a')},
                       {"notes/b.md", std::string(3000, 'b')}});
  struct Case {
    const char* name;
    backup::ExtractLimits limits;
    bool ok;
  };
  const Case cases[] = {
      {"within limits", {10, 4000, 7000}, true},
      {"too many entries", {2, 4000, 7000}, false},
      {"an entry too large", {10, 2000, 7000}, false},
      {"too much in all", {10, 4000, 5000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dest = dir.path() / "out";
    fs::remove_all(dest);
    fs::create_directories(dest);
    auto r = backup::extract(file, dest, c.limits);
    EXPECT_EQ(!r.error, c.ok) << r.error.value_or("");
    if (c.ok) {
      EXPECT_EQ(r.entries, 3u);
      EXPECT_EQ(read_all(dest / "notes/b.md"), std::string(3000, 'b'));
    }
  }
}

}  // namespace
}  // namespace korvel::test
