// Unpacking a downloaded update (a tar archive, gzip- or xz-compressed) into
// an empty folder. Entries that would land outside the folder (".."
// components, absolute paths, paths through a symbolic link), hard links,
// device files and symbolic links pointing out of the tree are refused.
#pragma once

#include <cstdint>
#include <filesystem>

#include "result.h"

namespace korvel::update {

struct ExtractLimits {
  std::uint64_t max_total_bytes = 2ULL << 30;
  std::uint64_t max_entries = 100'000;
};

// `folder` must exist. On failure the folder may hold part of the archive.
Status extract_archive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       const ExtractLimits& limits = {});

}  // namespace korvel::update
