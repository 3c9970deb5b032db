// What a backup holds: the manifest, a copy of the database and the data
// folder's record folders. The token, the lock, exports and earlier
// backups stay with the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::backup {

using Json = nlohmann::json;

inline constexpr int kFormatVersion = 1;
inline constexpr const char* kManifestName = "manifest.json";
inline constexpr const char* kDatabaseName = "gateway.db";

// Record folders of the data folder, in archive order.
const std::vector<std::string>& record_folders();

struct Item {
  std::string name;  // "gateway.db" or a record folder
  std::string kind;  // "database" or "folder"
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

Json make_manifest(const std::string& app_version, const std::string& created_at,
                   const std::vector<Item>& items);

// The reason a manifest cannot be restored, or nothing.
std::optional<std::string> check_manifest(const Json& manifest);

// True for a name an archive of ours may hold: the manifest, the database,
// or a path inside a record folder made of plain segments (no "", ".", "..",
// leading "/" or NUL).
bool allowed_entry_name(std::string_view name);

// "1023 B", "1.5 KB", "1.0 MB" (1 KB = 1,024 bytes).
std::string size_label(std::uint64_t bytes);

}  // namespace korvel::backup
