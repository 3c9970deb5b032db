// A restore cut short at each of its steps (by a crash or by a failing
// step) leaves the data all old or all new once the next start has looked
// at it; a backup larger than the free space is stopped before it fills the
// disk. The restore runs in-process on a data folder of its own.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "backup/data_backup.h"
#include "store/store.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything a restore may change: the records and the record folders' files.
std::map<std::string, std::string> contents(const fs::path& data_dir) {
  std::map<std::string, std::string> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2((data_dir / "gateway.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT collection, id, json FROM records", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int c) {
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
    };
    out["record " + text(0) + "/" + text(1)] = text(2);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  for (const char* folder :
       {"notes", "skills", "skill-outputs", "skill-backups", "todo-attachments"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(data_dir / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const auto rel = it->path().lexically_relative(data_dir).string();
      out["file " + rel] = fs::is_directory(it->path()) ? "(folder)" : read_all(it->path());
    }
  }
  return out;
}

void make_data(const fs::path& data_dir, const std::string& tag, bool skills) {
  fs::create_directories(data_dir);
  std::string error;
  auto store = store::Store::open((data_dir / "gateway.db").string(), error);
  ASSERT_TRUE(store) << error;
  store->put("todos", "todo-" + tag, {{"text", tag + " to-do"}});
  store->put("messages/t1", "m-" + tag, {{"content", tag + " message"}});
  write_file(data_dir / "notes" / (tag + ".md"), "# " + tag + "\n");
  if (skills) write_file(data_dir / "skills/helper/SKILL.md", tag + " skill");
}

std::vector<std::string> leftovers(const fs::path& data_dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(data_dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".import-", 0) == 0 || name == "restore-journal.json") out.push_back(name);
  }
  return out;
}

class BackupRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backup: other records, other memos and a skills folder the
    // current data does not have.
    const fs::path other = dir_.path() / "other";
    make_data(other, "new", true);
    backup::ExportOptions e;
    e.data_dir = other;
    e.out_file = archive_.string();
    e.app_version = "0.1.0";
    e.created_at = "2026-01-31T00:00:00Z";
    auto out = backup::export_data(e);
    ASSERT_TRUE(out.good()) << out.error;
    make_data(data_, "old", false);
    old_ = contents(data_);
    // What a finished restore gives.
    const fs::path probe = dir_.path() / "probe";
    fs::copy(data_, probe, fs::copy_options::recursive);
    auto done = backup::import_data(options(probe));
    ASSERT_TRUE(done.good()) << done.error;
    new_ = contents(probe);
    ASSERT_NE(old_, new_);
    ASSERT_EQ(new_.count("file skills/helper/SKILL.md"), 1u);
  }

  backup::ImportOptions options(const fs::path& data_dir) {
    backup::ImportOptions o;
    o.data_dir = data_dir;
    o.archive_path = archive_.string();
    o.stamp = "20260131-000000";
    return o;
  }

  TempDir dir_;
  fs::path archive_ = dir_.path() / "backup.tar.gz";
  fs::path data_ = dir_.path() / "data";
  std::map<std::string, std::string> old_;
  std::map<std::string, std::string> new_;
};

TEST_F(BackupRecoveryTest, ARestoreCutShortAtAnyStepIsAllOldOrAllNew) {
  const std::vector<std::string> steps = {
      "journal",  "kept", "moved aside notes", "put in place notes", "put in place skills",
      "database", "done"};
  for (const bool crash : {true, false}) {
    for (const auto& stop_at : steps) {
      SCOPED_TRACE((crash ? "killed at " : "failed at ") + stop_at);
      const fs::path data = dir_.path() / "round";
      fs::remove_all(data);
      fs::copy(data_, data, fs::copy_options::recursive);
      auto o = options(data);
      if (crash) {
        // The child ends at once, as under kill -9: no clean-up runs.
        o.at_step = [stop_at](std::string_view step) {
          if (step == stop_at) ::_exit(0);
          return true;
        };
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          backup::import_data(o);
          ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the restore never reached " << stop_at;
      } else {
        o.at_step = [stop_at](std::string_view step) { return step != stop_at; };
        auto out = backup::import_data(o);
        EXPECT_EQ(out.good(), stop_at == "done") << out.error;
      }
      // The next start.
      std::vector<std::string> notes;
      ASSERT_EQ(backup::recover(data, notes), std::nullopt);
      const bool finished = stop_at == "done";
      EXPECT_EQ(contents(data), finished ? new_ : old_);
      EXPECT_EQ(leftovers(data), std::vector<std::string>{});
      EXPECT_EQ(fs::exists(data / "backups"), finished);
      // A second start finds nothing more to do, and the store opens.
      notes.clear();
      ASSERT_EQ(backup::recover(data, notes), std::nullopt);
      EXPECT_TRUE(notes.empty());
      std::string error;
      EXPECT_TRUE(store::Store::open((data / "gateway.db").string(), error)) << error;
    }
  }
}

TEST_F(BackupRecoveryTest, StartRemovesWhatCrashedExportsAndRestoresLeft) {
  fs::create_directories(data_ / ".import-1a2b3c" / "notes");
  write_file(data_ / ".import-1a2b3c/notes/big.md", std::string(4096, 'x'));
  fs::create_directories(data_ / ".export-4d5e6f");
  write_file(data_ / "exports/.korvel-backup.tar.gz.abc123.part", "half");
  write_file(data_ / "exports/kept.tar.gz", "an earlier archive");
  std::vector<std::string> notes;
  ASSERT_EQ(backup::recover(data_, notes), std::nullopt);
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_FALSE(fs::exists(data_ / ".import-1a2b3c"));
  EXPECT_FALSE(fs::exists(data_ / ".export-4d5e6f"));
  EXPECT_FALSE(fs::exists(data_ / "exports/.korvel-backup.tar.gz.abc123.part"));
  EXPECT_EQ(read_all(data_ / "exports/kept.tar.gz"), "an earlier archive");
  EXPECT_EQ(contents(data_), old_);
}

TEST_F(BackupRecoveryTest, ABackupLargerThanTheFreeSpaceIsStopped) {
  // A bomb: 6 MB of zeros packs to a few KB; its manifest says nothing of it.
  const fs::path source = dir_.path() / "bomb-source";
  make_data(source, "bomb", false);
  write_file(source / "notes/zeros.md", std::string(6u << 20, '\0'));
  backup::ExportOptions e;
  e.data_dir = source;
  e.out_file = (dir_.path() / "bomb.tar.gz").string();
  e.app_version = "0.1.0";
  e.created_at = "2026-01-31T00:00:00Z";
  ASSERT_TRUE(backup::export_data(e).good());
  ASSERT_LT(fs::file_size(dir_.path() / "bomb.tar.gz"), 100u * 1024);

  struct Case {
    const char* name;
    std::uint64_t free;
    bool ok;
  };
  const Case cases[] = {
      {"the manifest's sizes do not fit", 1u << 20, false},
      {"the unpacked bytes do not fit", 5u << 20, false},
      {"room enough", 64u << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = dir_.path() / "round";
    fs::remove_all(data);
    fs::copy(data_, data, fs::copy_options::recursive);
    auto o = options(data);
    o.archive_path = (dir_.path() / "bomb.tar.gz").string();
    o.limits.keep_free = 256u << 10;
    std::uint64_t probes = 0;
    o.limits.free_bytes = [&](const fs::path&) -> std::optional<std::uint64_t> {
      ++probes;
      return c.free;
    };
    if (std::string(c.name) == "the unpacked bytes do not fit") {
      // The manifest is made to say the backup is small.
      o.limits.free_bytes = [&](const fs::path&) -> std::optional<std::uint64_t> {
        return ++probes == 1 ? std::optional<std::uint64_t>(64u << 20) : c.free;
      };
    }
    auto out = backup::import_data(o);
    EXPECT_EQ(out.good(), c.ok) << out.error;
    if (!c.ok) {
      EXPECT_EQ(out.status, 400);
      EXPECT_NE(out.error.find("free"), std::string::npos) << out.error;
      EXPECT_EQ(contents(data), old_);
      EXPECT_FALSE(fs::exists(data / "backups"));
    }
    EXPECT_EQ(leftovers(data), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace korvel::test
