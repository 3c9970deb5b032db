// Backing up the data folder into one archive and restoring it. Both block
// on disk work for as long as the data takes: call them off the network
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// The file an export may write: an absolute path ending in ".tar.gz" in an
// existing folder, that is new or an earlier gzip archive (a regular file
// with one name). Anything else (links, devices, folders, other files) is
// refused with the reason.
util::Outcome check_export_target(const fs::path& target);

struct ImportOptions {
  fs::path data_dir;
  std::string archive_path;
  std::string stamp;  // names the folder the current data moves to
  ExtractLimits limits;
  std::uint64_t max_archive_bytes = 4ull << 30;
};

// Checks the archive (manifest, database integrity) in a staging folder,
// moves the current data to <data dir>/backups/before-import-<stamp>/ and
// puts the restored data in place; the live database's content is replaced
// in one transaction, so open connections read the restored data at once.
// Any failure puts everything back. Answers backup_path and entry_count.
util::Outcome import_data(const ImportOptions& options);

}  // namespace korvel::backup
