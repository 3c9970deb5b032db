// Gzip-compressed tar archives through libarchive: written entry by entry,
// and extracted with the library's secure flags, our own name rules and
// limits on entries and unpacked bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct archive;

namespace korvel::backup {

namespace fs = std::filesystem;

class TarWriter {
 public:
  // Writes to an open descriptor (owned by the caller, kept open).
  static std::unique_ptr<TarWriter> open(int fd, std::string& error);
  ~TarWriter();
  TarWriter(const TarWriter&) = delete;
  TarWriter& operator=(const TarWriter&) = delete;

  std::optional<std::string> add_folder(const std::string& name);
  std::optional<std::string> add_bytes(const std::string& name, const std::string& bytes);
  // Copies a regular file (opened without following a final symbolic link);
  // its size in `bytes`.
  std::optional<std::string> add_file(const std::string& name, const fs::path& file,
                                      std::uint64_t& bytes);
  // Writes the end of the archive and flushes the compressor.
  std::optional<std::string> finish();

 private:
  explicit TarWriter(archive* a) : a_(a) {}
  archive* a_;
  bool finished_ = false;
};

// The bytes free to this user on the disk holding `path`; nothing when it
// cannot be told.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const fs::path& path)>;
std::optional<std::uint64_t> disk_free_bytes(const fs::path& path);

struct ExtractLimits {
  std::uint64_t max_entries = 200000;
  std::uint64_t max_entry_bytes = 2ull << 30;
  std::uint64_t max_total_bytes = 8ull << 30;
  // Left free on the disk whatever the archive holds: unpacking stops before
  // it would eat into this, by the sizes the entries announce and by the
  // bytes written, and when the disk fills up from elsewhere meanwhile.
  std::uint64_t keep_free = 64ull << 20;
  FreeSpaceProbe free_bytes = disk_free_bytes;
};

struct ExtractResult {
  std::optional<std::string> error;
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// The text of the archive's first entry when it is a small regular file
// named `name` (the manifest comes first in our archives), read without
// unpacking anything else; the reason otherwise.
struct FirstEntry {
  std::optional<std::string> text;
  std::string error;
};
FirstEntry read_first_entry(const fs::path& archive_file, const std::string& name,
                            std::uint64_t max_bytes);

// Extracts `archive_file` into the existing empty folder `dest`. Only
// folders and regular files whose names pass allowed_entry_name() are
// accepted; anything else (links, devices, escaping names) fails the whole
// extraction. Files are written owner-only.
ExtractResult extract(const fs::path& archive_file, const fs::path& dest,
                      const ExtractLimits& limits);

}  // namespace korvel::backup
