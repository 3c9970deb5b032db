#include "backup/data_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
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
  if (sqlite3_open_v2(file.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return nullptr;
  }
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
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return {};
  std::string out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (p) out = p;
  }
  sqlite3_finalize(st);
  return out;
}

// The restored database must be whole and ours; it is brought to the
// current schema before it replaces anything.
std::optional<std::string> check_database(const fs::path& file) {
  {
    std::string error;
    Db db = open_db(file, SQLITE_OPEN_READWRITE, error);
    if (!db) return "the backup's database cannot be opened: " + error;
    const std::string integrity = query_text(db.get(), "PRAGMA integrity_check");
    if (integrity != "ok") return std::string("the backup's database is damaged");
    if (query_text(db.get(),
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'records'") !=
        "records")
      return std::string("the backup's database is not a Korvel database");
  }
  std::string error;
  if (!store::Store::open(file.string(), error))
    return "the backup's database cannot be used: " + error;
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
  sqlite3_backup* b = sqlite3_backup_init(dest.get(), "main", src.get(), "main");
  if (!b) return std::string("cannot restore the database: ") + sqlite3_errmsg(dest.get());
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < 100; ++attempt) {
    rc = sqlite3_backup_step(b, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return std::string("cannot restore the database: ") + sqlite3_errstr(rc);
  return std::nullopt;
}

// Renames with an undo log: a failed restore puts every moved folder back.
class Moves {
 public:
  std::optional<std::string> move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return "cannot move " + from.string() + ": " + ec.message();
    done_.emplace_back(from, to);
    return std::nullopt;
  }
  // Reverses every move, newest first; the paths that could not be put back.
  std::vector<std::string> undo() {
    std::vector<std::string> stuck;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      std::error_code ec;
      fs::rename(it->second, it->first, ec);
      if (ec) stuck.push_back(it->second.string());
    }
    done_.clear();
    return stuck;
  }

 private:
  std::vector<std::pair<fs::path, fs::path>> done_;
};

// A folder removed with everything in it when the guard ends.
class TempFolder {
 public:
  explicit TempFolder(fs::path p) : path_(std::move(p)) {}
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<fs::path> make_private_folder(const fs::path& path, std::string& error) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    error = "cannot create " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return path;
}

bool is_gzip(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && static_cast<unsigned char>(magic[0]) == 0x1f &&
         static_cast<unsigned char>(magic[1]) == 0x8b;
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
  auto status = fs::symlink_status(root, ec);
  if (ec || !fs::is_directory(status)) return;
  out.push_back({folder, root, true});
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    warnings.push_back("cannot read " + folder + ": " + ec.message());
    return;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      warnings.push_back("cannot read part of " + folder + ": " + ec.message());
      break;
    }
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

Outcome check_export_target(const fs::path& target) {
  const std::string text = target.string();
  if (!target.is_absolute()) return Outcome::fail(400, "the backup file needs an absolute path");
  if (!ends_with(target.filename().string(), ".tar.gz") || target.filename() == ".tar.gz")
    return Outcome::fail(400, "the backup file name must end in .tar.gz");
  if (text.find('\0') != std::string::npos) return Outcome::fail(400, "invalid path");
  std::error_code ec;
  const auto parent = fs::status(target.parent_path(), ec);
  if (ec || !fs::is_directory(parent))
    return Outcome::fail(400, "the folder " + target.parent_path().string() + " does not exist");
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return Outcome::fail(400, "the backup file may not be a link");
    if (S_ISDIR(st.st_mode)) return Outcome::fail(400, "the backup file is a folder");
    if (!S_ISREG(st.st_mode)) return Outcome::fail(400, "the backup file is not a regular file");
    if (st.st_nlink != 1) return Outcome::fail(400, "the backup file has other names (hard links)");
    if (!is_gzip(target))
      return Outcome::fail(400, "a file that is not a backup archive exists under that name");
  } else if (errno != ENOENT) {
    return Outcome::fail(400, "cannot check " + text + ": " + std::strerror(errno));
  }
  return Outcome::ok({});
}

Outcome export_data(const ExportOptions& o) {
  fs::path target;
  if (o.out_file) {
    target = fs::path(*o.out_file).lexically_normal();
  } else {
    const fs::path exports = o.data_dir / "exports";
    std::error_code ec;
    fs::create_directories(exports, ec);
    ::chmod(exports.c_str(), 0700);
    target = exports / o.default_name;
    std::string stem = o.default_name.substr(0, o.default_name.size() - 7);
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
      target = exports / (stem + "-" + std::to_string(n) + ".tar.gz");
  }
  Outcome ok = check_export_target(target);
  if (!ok.good()) return ok;

  std::vector<std::string> warnings;
  std::string error;
  auto work_dir = make_private_folder(o.data_dir / (".export-" + util::random_hex(8)), error);
  if (!work_dir) return Outcome::fail(500, error);
  TempFolder work(*work_dir);
  const fs::path db_copy = work.path() / kDatabaseName;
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
    if (files.size() > before) items.push_back(item);
  }

  const fs::path temp = target.parent_path() /
                        ("." + target.filename().string() + "." + util::random_hex(6) + ".part");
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

Outcome import_data(const ImportOptions& o) {
  const fs::path archive_file(o.archive_path);
  if (o.archive_path.empty() || !archive_file.is_absolute())
    return Outcome::fail(400, "archive_path must be an absolute path");
  struct stat st {};
  if (::lstat(archive_file.c_str(), &st) != 0)
    return Outcome::fail(404, "the backup file was not found");
  if (!S_ISREG(st.st_mode)) return Outcome::fail(400, "the backup must be a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > o.max_archive_bytes)
    return Outcome::fail(400, "the backup file is too large");

  std::string error;
  auto staging_dir = make_private_folder(o.data_dir / (".import-" + util::random_hex(8)), error);
  if (!staging_dir) return Outcome::fail(500, error);
  TempFolder staging(*staging_dir);
  ExtractResult extracted = extract(archive_file, staging.path(), o.limits);
  if (extracted.error) return Outcome::fail(400, "cannot restore: " + *extracted.error);

  Json manifest;
  {
    const fs::path mf = staging.path() / kManifestName;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(mf, ec)) || fs::file_size(mf, ec) > (1u << 20))
      return Outcome::fail(400, "cannot restore: the archive has no manifest");
    std::ifstream in(mf, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    manifest = Json::parse(text.str(), nullptr, false);
  }
  if (auto bad = check_manifest(manifest)) return Outcome::fail(400, "cannot restore: " + *bad);
  const fs::path staged_db = staging.path() / kDatabaseName;
  {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(staged_db, ec)))
      return Outcome::fail(400, "cannot restore: the archive holds no database");
  }
  if (auto bad = check_database(staged_db)) return Outcome::fail(400, "cannot restore: " + *bad);

  // Nothing of the current data has changed so far. From here on every step
  // is undone when a later one fails.
  const fs::path backups = o.data_dir / "backups";
  if (::mkdir(backups.c_str(), 0700) != 0 && errno != EEXIST)
    return Outcome::fail(500, "cannot create " + backups.string() + ": " + std::strerror(errno));
  fs::path backup_dir;
  for (int n = 1; n < 1000 && backup_dir.empty(); ++n) {
    fs::path candidate =
        backups / ("before-import-" + o.stamp + (n > 1 ? "-" + std::to_string(n) : ""));
    if (::mkdir(candidate.c_str(), 0700) == 0)
      backup_dir = candidate;
    else if (errno != EEXIST)
      return Outcome::fail(500,
                           "cannot create " + candidate.string() + ": " + std::strerror(errno));
  }
  if (backup_dir.empty()) return Outcome::fail(500, "cannot name a folder for the current data");
  if (auto e = snapshot_database(o.data_dir / kDatabaseName, backup_dir / kDatabaseName)) {
    std::error_code ec;
    fs::remove_all(backup_dir, ec);
    return Outcome::fail(500, "cannot keep the current data: " + *e);
  }

  Moves moves;
  auto roll_back = [&](const std::string& why) {
    auto stuck = moves.undo();
    std::string text = "cannot restore: " + why;
    if (!stuck.empty()) {
      text += "; the current data is kept in " + backup_dir.string();
    } else {
      std::error_code ec;
      fs::remove_all(backup_dir, ec);
      fs::remove(backups, ec);  // only when it is left empty
    }
    return Outcome::fail(500, text);
  };
  std::error_code ec;
  for (const auto& folder : record_folders()) {
    if (fs::exists(fs::symlink_status(o.data_dir / folder, ec))) {
      if (auto e = moves.move(o.data_dir / folder, backup_dir / folder)) return roll_back(*e);
    }
  }
  for (const auto& folder : record_folders()) {
    if (fs::exists(fs::symlink_status(staging.path() / folder, ec))) {
      if (auto e = moves.move(staging.path() / folder, o.data_dir / folder)) return roll_back(*e);
    }
  }
  if (auto e = replace_database(o.data_dir / kDatabaseName, staged_db)) return roll_back(*e);

  return Outcome::ok({{"backup_path", backup_dir.string()}, {"entry_count", extracted.entries}});
}

}  // namespace korvel::backup
