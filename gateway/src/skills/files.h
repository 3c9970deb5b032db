// File helpers for skill folders: safe names, atomic writes, content hashes,
// the front matter of SKILL.md and the time texts used in run records.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel::skills {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A name that stays one plain entry of a folder: not empty, at most 128
// bytes, no "/", "\", NUL or "..", not hidden (no leading ".").
bool safe_name(std::string_view name);

// Writes a file through a temporary file in the same folder (flushed to disk,
// then renamed over the target). An error text on failure.
std::optional<std::string> write_file_atomic(const fs::path& file, std::string_view content);

// Flushes a folder's entry list to disk (after renames inside it).
void sync_folder(const fs::path& folder);

// Reads a small file whole; nothing when missing, not a regular file or larger than max_bytes.
std::optional<std::string> read_small_file(const fs::path& file, std::uintmax_t max_bytes);

// Files of a skill by path relative to its folder ("SKILL.md", "view.html").
using FileSet = std::map<std::string, std::string>;

// A content hash of a set of files (names and contents), as hex.
std::string hash_files(const FileSet& files);
// The same hash over a folder's visible files (hidden entries are skipped,
// symbolic links are hashed by their target text, never followed).
std::string hash_folder(const fs::path& folder);

// Members of the front matter block ("---" lines) at the top of a Markdown
// file: "key: value" gives a text, "key:" followed by "- item" lines a list.
Json parse_front_matter(std::string_view text);

// "2026-01-31T09:15:02.123Z"
std::string iso_utc(std::chrono::system_clock::time_point t);
// The local calendar date "2026-01-31" and time "09:15".
std::string local_date(std::chrono::system_clock::time_point t);
std::string local_time(std::chrono::system_clock::time_point t);
// "20260131-091502" for folder names.
std::string stamp_utc(std::chrono::system_clock::time_point t);

}  // namespace korvel::skills
