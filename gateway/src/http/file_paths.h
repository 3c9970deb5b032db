// Safe resolution of request paths to files on disk and their content types.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::http {

namespace fs = std::filesystem;

// The real path of `candidate` (symbolic links resolved) when it names an
// existing regular file inside one of the real `roots`; nothing otherwise.
enum class FileLookup { ok, missing, outside, not_regular };
struct ResolvedFile {
  FileLookup result = FileLookup::missing;
  fs::path path;
};
ResolvedFile resolve_inside(const std::vector<fs::path>& roots, const fs::path& candidate);

// True when `inner` equals `outer` or lies below it (both already real paths).
bool path_within(const fs::path& outer, const fs::path& inner);

// Content type from the file name's extension ("application/octet-stream" when unknown).
std::string content_type_for(const fs::path& file);

// Reads a whole file; nothing when it cannot be read or exceeds max_bytes.
std::optional<std::string> read_file(const fs::path& file, std::uintmax_t max_bytes);

}  // namespace korvel::http
