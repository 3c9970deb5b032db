// The memo folder on disk: listing, reading, atomic writing and removing of
// memo files. Names passed in must have passed is_memo_name().
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::memos {

namespace fs = std::filesystem;

// A memo's file as last seen on disk.
struct FileInfo {
  std::string name;
  std::int64_t mtime_ns = 0;  // since the epoch
  std::uint64_t size = 0;
};

// Memos bigger than this are not read (they could not be saved through the API either).
inline constexpr std::uint64_t kMaxMemoBytes = 16ull * 1024 * 1024;

// Either a value or the reason there is none.
template <typename T>
struct Result {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

class Folder {
 public:
  explicit Folder(fs::path dir) : dir_(std::move(dir)) {}
  const fs::path& dir() const { return dir_; }

  // Creates the folder when missing; false (with `error`) when it cannot.
  bool ensure(std::string& error) const;
  // The regular "*.md" files directly inside (no hidden files, no links).
  std::vector<FileInfo> list() const;
  std::optional<FileInfo> stat(const std::string& name) const;
  bool exists(const std::string& name) const { return stat(name).has_value(); }
  // The file's text; nothing when it is missing, not a regular file or too big.
  std::optional<std::string> read(const std::string& name) const;
  // Replaces the file in one step: the text goes to a temporary file in the
  // same folder, which is given `mtime`, flushed to disk and renamed over the
  // name; the folder is flushed too. Nothing is left behind on failure.
  Result<FileInfo> write(const std::string& name, const std::string& text,
                         std::chrono::system_clock::time_point mtime) const;
  // False when there was no such file; throws nothing.
  bool remove(const std::string& name, std::string& error) const;

 private:
  fs::path dir_;
};

// Writes `bytes` to `target` the same way (temporary file beside it, flush,
// rename, folder flush).
bool write_file_atomically(const fs::path& target, const std::string& bytes, std::string& error);

// ISO 8601 UTC with milliseconds of a time in nanoseconds since the epoch.
std::string iso_from_ns(std::int64_t ns);

}  // namespace korvel::memos
