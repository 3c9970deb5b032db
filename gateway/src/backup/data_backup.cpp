/*
 * Exports the data folder as a gzip tar archive, restores such an archive into the folder, and at
 * start-up puts back the data of a restore that was cut short. An export snapshots the database
 * with VACUUM INTO, collects the record folders, and writes the manifest, then the database, then
 * the folders into a temporary file that is renamed over the target. An import checks the manifest
 * and the free space, unpacks into a private staging folder, rebuilds a fresh database from the
 * backup's records table alone, and writes a journal before it changes any live data. The journal
 * lets undo_restore put the old data back after a failed step, or through recover() at the next
 * start; the restore is complete once the journal is unlinked.
 */
#include "backup/data_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "backup/layout.h"
#include "store/store.h"
#include "util/text.h"

namespace korvel::backup {

namespace {

using util::Outcome;

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

Db open_db(const fs::path& file, int flags, std::string& error) {
  sqlite3* raw = nullptr;
  // SQLite may hand back a handle even when the open fails; the error text is read from that
  // handle before it is closed.
  if (sqlite3_open_v2(file.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return nullptr;
  }
  // While another connection holds a lock, calls wait up to 5 s for it before they fail with a
  // busy error.
  sqlite3_busy_timeout(raw, 5000);
  return Db(raw);
}

// A consistent copy of the database at `from` (its committed state, whatever
// its journal holds) written as a new file `to`.
std::optional<std::string> snapshot_database(const fs::path& from, const fs::path& to) {
  std::string error;
  Db db = open_db(from, SQLITE_OPEN_READONLY, error);
  if (!db) return "cannot open the database: " + error;
  sqlite3_stmt* st = nullptr;
  // VACUUM INTO writes the copy from a single read transaction, so writes by other connections
  // that are not yet committed are left out. The target file must not already exist, or must be
  // empty.
  if (sqlite3_prepare_v2(db.get(), "VACUUM INTO ?1", -1, &st, nullptr) != SQLITE_OK)
    return std::string("cannot copy the database: ") + sqlite3_errmsg(db.get());
  sqlite3_bind_text(st, 1, to.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE)
    return std::string("cannot copy the database: ") + sqlite3_errmsg(db.get());
  ::chmod(to.c_str(), 0600);
  return std::nullopt;
}

// The single text a one-column query answers (empty when none).
std::string query_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  // A failed prepare and an empty result both give the empty string, so callers that compare
  // against "ok" treat a failed query as a bad answer.
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return {};
  std::string out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (p) out = p;
  }
  sqlite3_finalize(st);
  return out;
}

std::int64_t query_integer(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return 0;
  std::int64_t out = 0;
  if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return out;
}

// Every schema object of a database as "type name" -> its SQL text, leaving
// out SQLite's own.
std::map<std::string, std::string> schema_of(sqlite3* db) {
  std::map<std::string, std::string> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &st, nullptr) !=
      SQLITE_OK)
    return out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int col) {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      return std::string(p ? p : "");
    };
    const std::string name = text(1);
    // Skips SQLite's internal objects, such as sqlite_sequence and the automatic indexes named
    // sqlite_autoindex_….
    if (name.rfind("sqlite_", 0) == 0) continue;
    // Keys look like "table records" or "index <name>". For an automatic index the SQL column is
    // NULL and becomes an empty string.
    out[text(0) + " " + name] = text(2);
  }
  sqlite3_finalize(st);
  return out;
}

std::optional<std::string> exec_sql(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return std::nullopt;
  // The message from sqlite3_exec is taken first and must be freed with sqlite3_free; the
  // connection's last error is the fallback.
  std::string text = msg ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return text;
}

// Builds `fresh` with the store's own schema code and copies the records of
// the backup's database into it. Nothing else of the backup's database comes
// along: its triggers, views, other tables and settings are named in
// `left_out` and dropped, so a backup cannot change how the gateway writes
// or which schema changes it applies.
std::optional<std::string> rebuild_database(const fs::path& backup_db, const fs::path& fresh,
                                            std::vector<std::string>& left_out) {
  std::string error;
  Db src = open_db(backup_db, SQLITE_OPEN_READONLY, error);
  if (!src) return "the backup's database cannot be opened: " + error;
  // Nothing in the backup's schema may run functions with side effects.
  sqlite3_db_config(src.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(src.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // A healthy database answers with a single row reading "ok"; any other text, or a failed query,
  // counts as damage.
  if (query_text(src.get(), "PRAGMA integrity_check") != "ok")
    return std::string("the backup's database is damaged");
  const auto their_schema = schema_of(src.get());
  const auto records = their_schema.find("table records");
  // The records table must be an ordinary table: a virtual one starts with "CREATE VIRTUAL TABLE"
  // and is refused here.
  if (records == their_schema.end() || records->second.rfind("CREATE TABLE", 0) != 0)
    return std::string("the backup's database is not a Korvel database");

  // The fresh file is created, and its schema set up, by the store's own opening code; it is then
  // opened again here through a plain connection for copying.
  if (!store::Store::open(fresh.string(), error))
    return "cannot build the restored database: " + error;
  Db dest = open_db(fresh, SQLITE_OPEN_READWRITE, error);
  if (!dest) return "cannot build the restored database: " + error;
  const auto theirs = query_integer(src.get(), "PRAGMA user_version");
  const auto ours = query_integer(dest.get(), "PRAGMA user_version");
  // With ours at 7, a backup at 5 or 7 is accepted and one at 8 is refused; a negative version is
  // refused as well.
  if (theirs > ours || theirs < 0)
    return "the backup was made by a newer version of Korvel (database version " +
           std::to_string(theirs) + "); update Korvel, then restore it";
  const auto our_schema = schema_of(dest.get());
  for (const auto& [what, sql] : their_schema) {
    auto mine = our_schema.find(what);
    // Any object that we lack, or whose SQL text differs from ours in any character, is named.
    // Only the rows of the records table are copied below.
    if (mine == our_schema.end() || mine->second != sql) left_out.push_back(what);
  }

  sqlite3_stmt* read = nullptr;
  if (sqlite3_prepare_v2(src.get(),
                         "SELECT collection, id, json, created_at, updated_at, pos FROM records",
                         -1, &read, nullptr) != SQLITE_OK)
    return std::string("the backup's database is not a Korvel database");
  // The statement guards are declared after both connections, so the statements are finalized
  // before their connections close.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> read_guard(read, sqlite3_finalize);
  sqlite3_stmt* write = nullptr;
  if (sqlite3_prepare_v2(dest.get(),
                         "INSERT INTO records (collection, id, json, created_at, updated_at, pos)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         -1, &write, nullptr) != SQLITE_OK)
    return std::string("cannot build the restored database: ") + sqlite3_errmsg(dest.get());
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> write_guard(write, sqlite3_finalize);
  // IMMEDIATE takes the write lock at once. A return before COMMIT leaves the transaction open
  // until `dest` closes, so none of the copied rows are kept.
  if (auto e = exec_sql(dest.get(), "BEGIN IMMEDIATE"))
    return "cannot build the restored database: " + *e;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
    // Columns 0 to 4 must be stored as text. A NULL timestamp or a blob id fails the whole rebuild
    // instead of being converted.
    for (int col = 0; col < 5; ++col) {
      if (sqlite3_column_type(read, col) != SQLITE_TEXT)
        return std::string("the backup's database holds a malformed record");
      sqlite3_bind_text(write, col + 1,
                        reinterpret_cast<const char*>(sqlite3_column_text(read, col)),
                        sqlite3_column_bytes(read, col), SQLITE_TRANSIENT);
    }
    if (sqlite3_column_type(read, 5) != SQLITE_INTEGER)
      return std::string("the backup's database holds a malformed record");
    sqlite3_bind_int64(write, 6, sqlite3_column_int64(read, 5));
    if (sqlite3_step(write) != SQLITE_DONE)
      return std::string("the backup's database holds a malformed record: ") +
             sqlite3_errmsg(dest.get());
    // Each row rebinds all six parameters, so the old bindings that reset keeps never leak into
    // the next insert.
    sqlite3_reset(write);
  }
  // The loop stops at the first result that is not a row; SQLITE_DONE is the only normal end.
  if (rc != SQLITE_DONE)
    return std::string("cannot read the backup's database: ") + sqlite3_errmsg(src.get());
  if (auto e = exec_sql(dest.get(), "COMMIT")) return "cannot build the restored database: " + *e;
  return std::nullopt;
}

// Replaces the content of the live database with that of `from` in one
// write transaction; other connections see the old or the new content.
std::optional<std::string> replace_database(const fs::path& live, const fs::path& from) {
  std::string error;
  Db dest = open_db(live, SQLITE_OPEN_READWRITE, error);
  if (!dest) return "cannot open the database: " + error;
  Db src = open_db(from, SQLITE_OPEN_READONLY, error);
  if (!src) return "cannot open the restored database: " + error;
  // The backup API copies every page of `from` over the live database while holding its write
  // lock, so readers see the old content or the new, never a mix.
  sqlite3_backup* b = sqlite3_backup_init(dest.get(), "main", src.get(), "main");
  if (!b) return std::string("cannot restore the database: ") + sqlite3_errmsg(dest.get());
  int rc = SQLITE_OK;
  // Copying everything in one step (-1) is retried while the database is busy or locked: at most
  // 100 tries 50 ms apart, about 5 s, on top of the connection's busy timeout.
  for (int attempt = 0; attempt < 100; ++attempt) {
    rc = sqlite3_backup_step(b, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // finish is called whatever the outcome, to release the backup object; the result of the last
  // step decides success.
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return std::string("cannot restore the database: ") + sqlite3_errstr(rc);
  return std::nullopt;
}

// Syncing the folder makes its renames and new names durable. A folder that cannot be opened is
// skipped silently.
void sync_folder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Writes `text` as `file` through a synced temporary file, so the file is
// whole or absent after a crash.
std::optional<std::string> write_durably(const fs::path& file, const std::string& text) {
  // For restore-journal.json the temporary name is .restore-journal.json.part: it starts with a
  // dot and ends in .part, so recover() removes it if a crash leaves it behind.
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".part");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return "cannot write " + temp.string() + ": " + std::strerror(errno);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  // On any failure the partial temporary file is unlinked, so `file` keeps its previous content or
  // stays absent.
  if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot write " + file.string() + ": " + why;
  }
  sync_folder(file.parent_path());
  return std::nullopt;
}

// What a restore in progress has to undo, written before its first change.
struct Journal {
  fs::path backup_dir;                   // where the current data goes aside
  fs::path staging;                      // the unpacked backup
  std::vector<std::string> old_folders;  // record folders the current data had
  std::vector<std::string> new_folders;  // record folders the backup brings
};

constexpr const char* kJournalName = "restore-journal.json";

Json journal_json(const Journal& j) {
  return {{"backup_dir", j.backup_dir.string()},
          {"staging", j.staging.string()},
          {"old_folders", j.old_folders},
          {"new_folders", j.new_folders}};
}

std::optional<Journal> read_journal(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions yields a discarded value for bad text, and an empty or unreadable
  // file fails the same way; both fail the object test.
  const Json j = Json::parse(text.str(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Journal out;
  try {
    out.backup_dir = j.at("backup_dir").get<std::string>();
    out.staging = j.at("staging").get<std::string>();
    out.old_folders = j.at("old_folders").get<std::vector<std::string>>();
    out.new_folders = j.at("new_folders").get<std::vector<std::string>>();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return out;
}

bool listed(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Puts the data from before a restore back, whatever step the restore got
// to: each record folder is in exactly one place at any moment (moves are
// renames), and the database copy kept aside is whole once it has its name.
// The journal goes last; the paths that could not be put back otherwise.
std::vector<std::string> undo_restore(const fs::path& data_dir, const Journal& j) {
  std::vector<std::string> stuck;
  std::error_code ec;
  // Only names from record_folders() are ever touched, whatever else the journal lists.
  for (const auto& folder : record_folders()) {
    const fs::path live = data_dir / folder;
    const fs::path kept = j.backup_dir / folder;
    if (listed(j.old_folders, folder)) {
      // A folder that has no copy aside was never moved, so the live one is still the original and
      // stays.
      if (!fs::exists(fs::symlink_status(kept, ec))) continue;  // never moved aside
      // The restored folder is removed first because a rename cannot replace a folder that is not
      // empty.
      fs::remove_all(live, ec);                                 // the restored one, if any
      fs::rename(kept, live, ec);
      if (ec) stuck.push_back(kept.string());
    } else if (listed(j.new_folders, folder)) {
      fs::remove_all(live, ec);
      if (ec) stuck.push_back(live.string());
    }
  }
  const fs::path kept_db = j.backup_dir / kDatabaseName;
  // The copy aside gets its name only once it is whole, and the live database is replaced only
  // after that, so a missing copy means the live database was never touched.
  if (fs::is_regular_file(fs::symlink_status(kept_db, ec))) {
    if (replace_database(data_dir / kDatabaseName, kept_db)) stuck.push_back(kept_db.string());
  }
  // When anything could not be put back, the journal and the copy aside stay, so the next start
  // tries the undo again.
  if (!stuck.empty()) return stuck;
  fs::remove_all(j.backup_dir, ec);
  // fs::remove deletes only an empty folder, so a backups folder still holding copies from earlier
  // restores is kept.
  fs::remove(j.backup_dir.parent_path(), ec);  // only when it is left empty
  fs::remove_all(j.staging, ec);
  fs::remove(data_dir / kJournalName, ec);
  sync_folder(data_dir);
  return stuck;
}

// A folder removed with everything in it when the guard ends.
class TempFolder {
 public:
  explicit TempFolder(fs::path p) : path_(std::move(p)) {}
  ~TempFolder() {
    std::error_code ec;
    // An empty path stands for nothing to remove; errors while removing are ignored.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<fs::path> make_private_folder(const fs::path& path, std::string& error) {
  // mkdir fails when the path already exists, so a name collision is reported instead of the
  // existing folder being reused; the folder is owner-only from its creation.
  if (::mkdir(path.c_str(), 0700) != 0) {
    error = "cannot create " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return path;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct FileToAdd {
  std::string name;  // inside the archive
  fs::path path;
  bool folder = false;
};

// Every folder and regular file under a record folder; anything else is
// left out with a warning.
void collect(const fs::path& data_dir, const std::string& folder, std::vector<FileToAdd>& out,
             Item& item, std::vector<std::string>& warnings) {
  const fs::path root = data_dir / folder;
  std::error_code ec;
  // symlink_status is used, so a record folder that is a symbolic link is left out entirely rather
  // than followed.
  auto status = fs::symlink_status(root, ec);
  if (ec || !fs::is_directory(status)) return;
  out.push_back({folder, root, true});
  // Subfolders that cannot be read are skipped without a warning. The iterator also does not
  // descend through folder links, which are reported below as not regular.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    warnings.push_back("cannot read " + folder + ": " + ec.message());
    return;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      warnings.push_back("cannot read part of " + folder + ": " + ec.message());
      // After an iteration error, the rest of this folder is left out; the warning records that.
      break;
    }
    // Archive names are relative to the data folder and use forward slashes, such as
    // "<folder>/sub/file".
    const fs::path rel = it->path().lexically_relative(data_dir);
    const std::string name = rel.generic_string();
    auto st = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      out.push_back({name, it->path(), true});
    } else if (fs::is_regular_file(st)) {
      out.push_back({name, it->path(), false});
      item.files += 1;
      item.bytes += it->file_size(ec);
    } else {
      warnings.push_back("left out " + name + ": not a regular file");
    }
  }
}

}  // namespace

bool is_our_archive(const fs::path& file) {
  // The manifest must be the first entry and at most 1 MiB, and it must name this backup format;
  // any other file answers false.
  const FirstEntry first = read_first_entry(file, kManifestName, 1u << 20);
  if (!first.text) return false;
  const Json manifest = Json::parse(*first.text, nullptr, false);
  return manifest.is_object() && manifest.value("format", std::string()) == "korvel-backup";
}

Outcome check_export_target(const fs::path& target, const fs::path& data_dir) {
  const std::string text = target.string();
  if (!target.is_absolute()) return Outcome::fail(400, "the backup file needs an absolute path");
  // Bytes below 0x20 and DEL are refused, so a path containing a line break cannot pass.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f)
      return Outcome::fail(400,
                           "the backup file's path may not hold control characters "
                           "(such as line breaks); choose another name");
  }
  // "x.tar.gz" passes; a bare ".tar.gz" or "x.tgz" is refused.
  if (!ends_with(target.filename().string(), ".tar.gz") || target.filename() == ".tar.gz")
    return Outcome::fail(400, "the backup file name must end in .tar.gz");
  std::error_code ec;
  const fs::path parent = target.parent_path();
  const auto status = fs::status(parent, ec);
  if (ec || !fs::is_directory(status))
    return Outcome::fail(400, "the folder " + parent.string() + " does not exist");
  // The folder is taken as named: none of its parts may be a symbolic link.
  const fs::path real_parent = fs::canonical(parent, ec);
  // canonical() resolves links and lexically_normal() does not, so the two differ exactly when
  // some part of the path is a link. For example, /home/u/link/out, with link pointing to /data,
  // canonicalizes to /data/out.
  if (ec || real_parent != parent.lexically_normal())
    return Outcome::fail(400, "the folder " + parent.string() +
                                  " is reached through a symbolic link; give its real path");
  // Inside the data folder only its exports folder takes archives: anywhere
  // else they would mix with the data and go into later backups.
  const fs::path real_data = fs::weakly_canonical(data_dir, ec);
  if (!ec) {
    const fs::path rel = real_parent.lexically_relative(real_data);
    // With the data folder at /d: /d/exports gives "exports" and is allowed; /d/notes is refused;
    // /d itself gives ".", which does not start with "..", so it counts as inside and is refused
    // too.
    const bool inside = !rel.empty() && *rel.begin() != "..";
    if (inside && rel != "exports")
      return Outcome::fail(400,
                           "the backup cannot be written into Korvel's data folder; choose "
                           "another folder (or leave the path empty for its exports folder)");
  }
  struct stat st {};
  // An existing file may be replaced only when it is a single-named regular file that is already
  // one of these archives; a missing file is fine.
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return Outcome::fail(400, "the backup file may not be a link");
    if (S_ISDIR(st.st_mode)) return Outcome::fail(400, "the backup file is a folder");
    if (!S_ISREG(st.st_mode)) return Outcome::fail(400, "the backup file is not a regular file");
    if (st.st_nlink != 1) return Outcome::fail(400, "the backup file has other names (hard links)");
    if (!is_our_archive(target))
      return Outcome::fail(400,
                           "a file that is not a Korvel backup exists under that name; "
                           "choose another name");
  } else if (errno != ENOENT) {
    return Outcome::fail(400, "cannot check " + text + ": " + std::strerror(errno));
  }
  return Outcome::ok({});
}

Outcome export_data(const ExportOptions& o) {
  fs::path target;
  if (o.out_file) {
    // An explicit path is only normalized here; check_export_target decides whether it is
    // acceptable.
    target = fs::path(*o.out_file).lexically_normal();
  } else {
    const fs::path exports = o.data_dir / "exports";
    std::error_code ec;
    fs::create_directories(exports, ec);
    ::chmod(exports.c_str(), 0700);
    target = exports / o.default_name;
    // Drops the seven characters of ".tar.gz": for "backup.tar.gz" the stem is "backup", and the
    // candidates run backup-2.tar.gz, backup-3.tar.gz and so on until a free name turns up.
    std::string stem = o.default_name.substr(0, o.default_name.size() - 7);
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
      target = exports / (stem + "-" + std::to_string(n) + ".tar.gz");
  }
  Outcome ok = check_export_target(target, o.data_dir);
  if (!ok.good()) return ok;

  std::vector<std::string> warnings;
  std::string error;
  // The work folder lives in the data folder under a ".export-" name, so recover() removes it
  // after a crash; TempFolder removes it on every return.
  auto work_dir = make_private_folder(o.data_dir / (".export-" + util::random_hex(8)), error);
  if (!work_dir) return Outcome::fail(500, error);
  TempFolder work(*work_dir);
  const fs::path db_copy = work.path() / kDatabaseName;
  // The archive takes this snapshot rather than the live file, which other connections may be
  // writing.
  if (auto e = snapshot_database(o.data_dir / kDatabaseName, db_copy))
    return Outcome::fail(500, *e);

  std::vector<Item> items;
  Item db_item{kDatabaseName, "database", 0, 1};
  std::error_code ec;
  db_item.bytes = fs::file_size(db_copy, ec);
  items.push_back(db_item);
  std::vector<FileToAdd> files;
  for (const auto& folder : record_folders()) {
    Item item{folder, "folder", 0, 0};
    const std::size_t before = files.size();
    collect(o.data_dir, folder, files, item, warnings);
    // A record folder appears in the manifest only when it exists, since collect() then adds at
    // least the folder itself.
    if (files.size() > before) items.push_back(item);
  }

  // Built in the target's own folder, so the final rename stays on one file system. In the data
  // folder's exports folder, recover() removes such a leftover.
  const fs::path temp = target.parent_path() /
                        ("." + target.filename().string() + "." + util::random_hex(6) + ".part");
  // O_EXCL never opens a file that already exists, and O_NOFOLLOW refuses a link in the temporary
  // file's place.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return Outcome::fail(500, "cannot write " + temp.string() + ": " + std::strerror(errno));
  auto abandon = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Outcome::fail(500, why);
  };
  {
    auto writer = TarWriter::open(fd, error);
    if (!writer) return abandon(error);
    const Json manifest = make_manifest(o.app_version, o.created_at, items);
    // The manifest must come first: read_first_entry and is_our_archive look only at the first
    // entry.
    if (auto e = writer->add_bytes(kManifestName, manifest.dump(2) + "\n")) return abandon(*e);
    std::uint64_t size = 0;
    if (auto e = writer->add_file(kDatabaseName, db_copy, size)) return abandon(*e);
    for (const auto& f : files) {
      if (f.folder) {
        if (auto e = writer->add_folder(f.name + "/")) return abandon(*e);
      } else if (auto e = writer->add_file(f.name, f.path, size)) {
        warnings.push_back("left out " + f.name + ": " + *e);
      }
    }
    if (auto e = writer->finish()) return abandon(*e);
  }
  if (::fsync(fd) != 0)
    return abandon(std::string("cannot write the backup: ") + std::strerror(errno));
  ::close(fd);
  // The rename replaces an existing target; check_export_target has already allowed that only for
  // an earlier backup archive.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string why = std::string("cannot write the backup: ") + std::strerror(errno);
    ::unlink(temp.c_str());
    return Outcome::fail(500, why);
  }
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  const std::uint64_t bytes = fs::file_size(target, ec);
  Json list = Json::array();
  for (const auto& i : items)
    list.push_back({{"name", i.name}, {"kind", i.kind}, {"bytes", i.bytes}, {"files", i.files}});
  return Outcome::ok({{"archive_path", target.string()},
                      {"byte_size", bytes},
                      {"size_label", size_label(bytes)},
                      {"items", list},
                      {"warnings", warnings}});
}

// Sums the "bytes" fields that are unsigned numbers. With a 10 MiB database and a 5 MiB folder
// listed, the total is 15 MiB, or 10 MiB when `only` names the database; a negative or text field
// adds nothing.
std::uint64_t announced_bytes(const Json& manifest, const std::string& only = {}) {
  std::uint64_t total = 0;
  for (const auto& i : manifest["items"]) {
    if (!only.empty() && i.value("name", std::string()) != only) continue;
    auto b = i.find("bytes");
    if (b != i.end() && b->is_number_unsigned()) total += b->get<std::uint64_t>();
  }
  return total;
}

std::uint64_t size_or_zero(const fs::path& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

Outcome import_data(const ImportOptions& o) {
  const fs::path archive_file(o.archive_path);
  if (o.archive_path.empty() || !archive_file.is_absolute())
    return Outcome::fail(400, "archive_path must be an absolute path");
  struct stat st {};
  // lstat does not follow links, so an archive path that is a symbolic link fails the regular-file
  // test below.
  if (::lstat(archive_file.c_str(), &st) != 0)
    return Outcome::fail(404, "the backup file was not found");
  if (!S_ISREG(st.st_mode)) return Outcome::fail(400, "the backup must be a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > o.max_archive_bytes)
    return Outcome::fail(400, "the backup file is too large");

  // The manifest comes first: a backup that cannot be restored, or one the
  // disk has no room for, is refused before anything is unpacked.
  FirstEntry first = read_first_entry(archive_file, kManifestName, 1u << 20);
  if (!first.text) {
    return Outcome::fail(
        400, "cannot restore: " + (first.error.find("does not start") != std::string::npos
                                       ? std::string("the archive has no manifest")
                                       : first.error));
  }
  const Json manifest = Json::parse(*first.text, nullptr, false);
  if (auto bad = check_manifest(manifest)) return Outcome::fail(400, "cannot restore: " + *bad);
  const fs::path live_db = o.data_dir / kDatabaseName;
  // Besides the unpacked backup: the copy of the current database kept
  // aside and the database rebuilt from the backup's.
  const std::uint64_t aside = size_or_zero(live_db) +
                              size_or_zero(o.data_dir / (std::string(kDatabaseName) + "-wal")) +
                              announced_bytes(manifest, kDatabaseName);
  ExtractLimits limits = o.limits;
  // For example, with a 100 MiB live database, a 4 MiB journal file and a 50 MiB database
  // announced by the backup, 154 MiB are added to the kept-free part, which then stays free
  // throughout the extraction.
  limits.keep_free += aside;
  if (const auto free_now = limits.free_bytes(o.data_dir);
      free_now && announced_bytes(manifest) + limits.keep_free > *free_now) {
    return Outcome::fail(400, "cannot restore: the backup needs " +
                                  size_label(announced_bytes(manifest) + aside) +
                                  " but the disk has " + size_label(*free_now) +
                                  " free; free some space, then try again");
  }

  std::string error;
  auto staging_dir = make_private_folder(o.data_dir / (".import-" + util::random_hex(8)), error);
  if (!staging_dir) return Outcome::fail(500, error);
  TempFolder staging(*staging_dir);
  // extract() keeps checking the raised kept-free part as it writes, since the manifest's sizes
  // are only announced.
  ExtractResult extracted = extract(archive_file, staging.path(), limits);
  if (extracted.error) return Outcome::fail(400, "cannot restore: " + *extracted.error);

  const fs::path staged_db = staging.path() / kDatabaseName;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(staged_db, ec)))
    return Outcome::fail(400, "cannot restore: the archive holds no database");
  Journal journal;
  for (const auto& folder : record_folders()) {
    const auto status = fs::symlink_status(staging.path() / folder, ec);
    if (!fs::exists(status)) continue;
    // A record name that exists in the backup as a file rather than a folder fails the restore
    // before any live data changes.
    if (!fs::is_directory(status))
      return Outcome::fail(
          400, "cannot restore: the backup's \"" + folder + "\" is a file where a folder belongs");
    journal.new_folders.push_back(folder);
  }
  std::vector<std::string> warnings;
  // Placed inside the staging folder, so it is removed with it whatever happens.
  const fs::path rebuilt_db = staging.path() / "rebuilt.db";
  std::vector<std::string> left_out;
  if (auto bad = rebuild_database(staged_db, rebuilt_db, left_out))
    return Outcome::fail(400, "cannot restore: " + *bad);
  for (const auto& what : left_out)
    warnings.push_back("left out the backup database's " + what +
                       ": it is not part of Korvel's data");

  // Nothing of the current data has changed so far. The journal goes first:
  // a restore cut short (a crash, a kill) is undone at the next start, and a
  // failed step is undone the same way now.
  const fs::path backups = o.data_dir / "backups";
  // An existing backups folder is reused; any other mkdir failure stops the restore here, while
  // the data is still untouched.
  if (::mkdir(backups.c_str(), 0700) != 0 && errno != EEXIST)
    return Outcome::fail(500, "cannot create " + backups.string() + ": " + std::strerror(errno));
  for (int n = 1; n < 1000 && journal.backup_dir.empty(); ++n) {
    // Tries before-import-<stamp>, then before-import-<stamp>-2, up to -999, and takes the first
    // name that does not exist.
    fs::path candidate =
        backups / ("before-import-" + o.stamp + (n > 1 ? "-" + std::to_string(n) : ""));
    if (!fs::exists(fs::symlink_status(candidate, ec))) journal.backup_dir = candidate;
  }
  if (journal.backup_dir.empty())
    return Outcome::fail(500, "cannot name a folder for the current data");
  // recover() checks that this is a ".import-" folder directly in the data folder before it acts
  // on it.
  journal.staging = staging.path();
  for (const auto& folder : record_folders()) {
    if (fs::exists(fs::symlink_status(o.data_dir / folder, ec)))
      journal.old_folders.push_back(folder);
  }
  const fs::path journal_file = o.data_dir / kJournalName;
  // Written and synced before the first change to live data, so a crash at any later point finds
  // it at the next start.
  if (auto e = write_durably(journal_file, journal_json(journal).dump(2) + "\n"))
    return Outcome::fail(500, "cannot restore: " + *e);

  // With no hook set, every step proceeds; a hook that answers false stops the restore at that
  // named point, and the stop is rolled back like a failure.
  const auto step = [&](std::string_view name) { return !o.at_step || o.at_step(name); };
  auto roll_back = [&](const std::string& why) {
    auto stuck = undo_restore(o.data_dir, journal);
    std::string text = "cannot restore: " + why;
    if (!stuck.empty())
      text += "; the current data is kept in " + journal.backup_dir.string() +
              " and is put back at the next start";
    return Outcome::fail(500, text);
  };
  if (!step("journal")) return roll_back("stopped after the journal");
  // No EEXIST allowance here: the name was chosen above as one that did not exist.
  if (::mkdir(journal.backup_dir.c_str(), 0700) != 0)
    return roll_back("cannot create " + journal.backup_dir.string() + ": " + std::strerror(errno));
  // The copy of the current database has its name only once it is whole.
  const fs::path kept_db = journal.backup_dir / kDatabaseName;
  const fs::path kept_part = journal.backup_dir / (std::string(kDatabaseName) + ".part");
  if (auto e = snapshot_database(live_db, kept_part))
    return roll_back("cannot keep the current data: " + *e);
  {
    // Synced before the rename, so undo_restore can take the name kept_db as proof that the copy
    // is whole. Open and sync failures are ignored.
    int fd = ::open(kept_part.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  if (::rename(kept_part.c_str(), kept_db.c_str()) != 0)
    return roll_back("cannot keep the current data: " + std::string(std::strerror(errno)));
  sync_folder(journal.backup_dir);
  if (!step("kept")) return roll_back("stopped after keeping the current data");

  // Old folders are moved out before new ones move in. Each move is a rename within the data
  // folder's file system, so a folder is always in exactly one place.
  for (const auto& folder : journal.old_folders) {
    fs::rename(o.data_dir / folder, journal.backup_dir / folder, ec);
    if (ec) return roll_back("cannot move " + folder + " aside: " + ec.message());
    if (!step("moved aside " + folder)) return roll_back("stopped while moving " + folder);
  }
  // The staging folder lives inside the data folder, so these renames do not copy data.
  for (const auto& folder : journal.new_folders) {
    fs::rename(staging.path() / folder, o.data_dir / folder, ec);
    if (ec) return roll_back("cannot put " + folder + " in place: " + ec.message());
    if (!step("put in place " + folder)) return roll_back("stopped while placing " + folder);
  }
  sync_folder(o.data_dir);
  // The database is replaced last, after every folder is in place; if it fails, the undo also
  // moves the folders back.
  if (auto e = replace_database(live_db, rebuilt_db)) return roll_back(*e);
  if (!step("database")) return roll_back("stopped after the database");

  // The restore is complete once the journal is gone.
  if (::unlink(journal_file.c_str()) != 0)
    return roll_back("cannot finish: " + std::string(std::strerror(errno)));
  sync_folder(o.data_dir);
  // The answer is ignored: nothing is left to undo after the commit.
  step("done");
  return Outcome::ok({{"backup_path", journal.backup_dir.string()},
                      {"entry_count", extracted.entries},
                      {"warnings", warnings}});
}

std::optional<std::string> recover(const fs::path& data_dir, std::vector<std::string>& notes) {
  std::error_code ec;
  const fs::path journal_file = data_dir / kJournalName;
  if (fs::exists(fs::symlink_status(journal_file, ec))) {
    auto journal = read_journal(journal_file);
    // It names only folders a restore of this data folder makes.
    std::error_code same;
    // The journal's paths are trusted only when staging is a ".import-" folder directly in this
    // data folder and the copy aside is directly in its backups folder; otherwise, or when
    // equivalent() fails, nothing is undone and an error is returned.
    if (journal && (!fs::equivalent(journal->staging.parent_path(), data_dir, same) ||
                    journal->staging.filename().string().rfind(".import-", 0) != 0 ||
                    !fs::equivalent(journal->backup_dir.parent_path(), data_dir / "backups", same)))
      journal.reset();
    if (!journal)
      return "the restore journal " + journal_file.string() +
             " cannot be read; the data from before the restore is in " +
             (data_dir / "backups").string();
    // A failed undo is reported with the first path that could not be put back; the journal stays
    // for the next try.
    auto stuck = undo_restore(data_dir, *journal);
    if (!stuck.empty())
      return "a restore that was cut short cannot be undone (" + stuck.front() +
             "); the data from before it is in " + journal->backup_dir.string();
    notes.push_back("a restore that was cut short was undone; the data is as it was before it");
  }
  // Leftovers of exports and restores a crash cut short.
  for (const fs::path& dir : {data_dir, data_dir / "exports"}) {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const bool folder = name.rfind(".import-", 0) == 0 || name.rfind(".export-", 0) == 0;
      // In the data folder, ".import-" and ".export-" folders and hidden ".part" files are
      // removed; in the exports folder, only the ".part" files.
      const bool part = name.front() == '.' && ends_with(name, ".part");
      if ((folder && dir == data_dir) || part) {
        std::error_code rm;
        fs::remove_all(it->path(), rm);
        if (!rm) notes.push_back("removed the leftover " + it->path().string());
      }
    }
    // A missing or unreadable folder ends only its own scan; the next folder is still scanned.
    ec.clear();
  }
  return std::nullopt;
}

}  // namespace korvel::backup
