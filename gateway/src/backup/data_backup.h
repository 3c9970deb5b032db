// Backing up the data folder into one archive and restoring it. Both block
// on disk work for as long as the data takes: call them off the network
// thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/archive.h"
#include "util/outcome.h"

namespace korvel::backup {

namespace fs = std::filesystem;

struct ExportOptions {
  fs::path data_dir;
  // Where to write; nothing: <data dir>/exports/<default_name>.
  std::optional<std::string> out_file;
  std::string default_name;  // "korvel-backup-20260131-091502.tar.gz"
  std::string app_version;
  std::string created_at;  // ISO 8601
};

// Writes the archive (owner-only, through a temporary file in the target
// folder that is renamed when complete). Answers archive_path, byte_size,
// size_label, items and warnings; 400 for a target that may not be written.
util::Outcome export_data(const ExportOptions& options);

// The file an export may write: an absolute path without control
// characters ending in ".tar.gz", in an existing folder reached without
// symbolic links and outside the data folder (its exports folder aside),
// that is new or an earlier archive of ours (a regular file with one name
// whose manifest is ours). Anything else is refused with the reason.
util::Outcome check_export_target(const fs::path& target, const fs::path& data_dir);

struct ImportOptions {
  fs::path data_dir;
  std::string archive_path;
  std::string stamp;  // names the folder the current data moves to
  ExtractLimits limits;
  std::uint64_t max_archive_bytes = 4ull << 30;
  // Told each step that changes the current data, by name, once it is done;
  // false fails the restore there. For tests that stop or fail a restore at
  // every step.
  std::function<bool(std::string_view step)> at_step;
};

// Checks the archive in a staging folder (manifest, free space, layout,
// database integrity and version), rebuilds its records into a database of
// the gateway's own schema, moves the current data to
// <data dir>/backups/before-import-<stamp>/ and puts the restored data in
// place; the live database's content is replaced in one transaction, so
// open connections read the restored data at once. A journal written before
// the first change lets a failure now, or a crash, put everything back.
// Answers backup_path, entry_count and warnings (what was left out).
util::Outcome import_data(const ImportOptions& options);

// At start, before the database is opened: undoes a restore that was cut
// short, so the data is all as it was before it, and removes what crashed
// exports and restores left behind. `notes` says what was done; the error
// text when the data could not be put back (the gateway must not start).
std::optional<std::string> recover(const fs::path& data_dir, std::vector<std::string>& notes);

}  // namespace korvel::backup
