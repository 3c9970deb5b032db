// The data folder: made ready, held by one gateway at a time, and the access
// token kept in it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace korvel::runtime {

// Creates the folder owner-only when it is missing. An existing folder keeps
// its permissions; when other users may read it, `warning` says so (the
// gateway's own files in it are created owner-only either way).
bool prepare_data_dir(const std::filesystem::path& dir, std::string& error, std::string& warning);

// An exclusive lock on <data dir>/gateway.lock, held for the lock's life (the
// process's, for the binary); the file names the holder's process id.
class DataDirLock {
 public:
  // Nothing (with `error`) when another gateway holds the folder.
  static std::unique_ptr<DataDirLock> acquire(const std::filesystem::path& dir, std::string& error);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_;
};

// The access token kept in <data dir>/token: created once (mode 0600, written
// to a temporary file that is then renamed, so it is never seen half written).
std::optional<std::string> load_or_create_token(const std::filesystem::path& data_dir,
                                                std::string& error);

}  // namespace korvel::runtime
