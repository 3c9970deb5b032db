/*
 * Defines the backup archive's layout: the record folders it may carry, the manifest written at
 * export and checked at restore, the filter on entry names, and the size text shown to users.
 * make_manifest writes the format tag and version that check_manifest demands, and check_manifest
 * also requires an item named as the database. allowed_entry_name ties entries to record_folders,
 * so adding a folder here widens what it accepts.
 */
#include "backup/layout.h"

#include <cstdio>

namespace korvel::backup {

const std::vector<std::string>& record_folders() {
  // Every entry other than the manifest and the database must have one of these as its first path
  // segment, matched exactly.
  static const std::vector<std::string> folders = {"notes", "skills", "skill-outputs",
                                                   "skill-backups", "todo-attachments"};
  return folders;
}

Json make_manifest(const std::string& app_version, const std::string& created_at,
                   const std::vector<Item>& items) {
  Json list = Json::array();
  for (const auto& i : items) {
    list.push_back({{"name", i.name}, {"kind", i.kind}, {"bytes", i.bytes}, {"files", i.files}});
  }
  return {{"format", "korvel-backup"},
          {"format_version", kFormatVersion},
          {"app_version", app_version},
          {"created_at", created_at},
          {"items", list}};
}

// Returns the first problem found as user-facing text, or nullopt when the manifest passes; a
// version above kFormatVersion asks for an update instead of calling the archive damaged.
std::optional<std::string> check_manifest(const Json& m) {
  if (!m.is_object() || m.value("format", std::string()) != "korvel-backup")
    return std::string("the archive is not a Korvel backup");
  auto version = m.find("format_version");
  if (version == m.end() || !version->is_number_integer())
    return std::string("the backup's manifest has no format version");
  if (version->get<long long>() < 1)
    return "the backup's manifest has an invalid format version (" +
           std::to_string(version->get<long long>()) + "); the archive is damaged";
  if (version->get<long long>() > kFormatVersion)
    return "the backup was made by a newer version (format " +
           std::to_string(version->get<long long>()) + "); update Korvel, then restore it";
  auto items = m.find("items");
  if (items == m.end() || !items->is_array())
    return std::string("the backup's manifest lists no items");
  bool database = false;
  for (const auto& i : *items) {
    if (!i.is_object() || !i.contains("name") || !i["name"].is_string())
      return std::string("the backup's manifest has a malformed item");
    // Only the name is checked; other item fields may be missing or of any type.
    if (i["name"] == kDatabaseName) database = true;
  }
  if (!database) return std::string("the backup holds no database");
  return std::nullopt;
}

bool allowed_entry_name(std::string_view name) {
  if (name == kManifestName || name == kDatabaseName) return true;
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
    return false;
  // Directory entries may end in "/".
  if (name.back() == '/') name.remove_suffix(1);
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  // The `<=` yields a trailing empty segment, so "notes//" (stripped to "notes/") splits into
  // "notes" and "" and is refused, while "notes/a.md" passes.
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    segments.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  for (auto s : segments) {
    if (s.empty() || s == "." || s == ".." || s.find('\\') != std::string_view::npos) return false;
  }
  for (const auto& folder : record_folders()) {
    if (segments.front() == folder) return true;
  }
  return false;
}

std::string size_label(std::uint64_t bytes) {
  char buf[32];
  // Units step by 1024: 500 gives "500 B" and 1536 gives "1.5 KB"; from 1 MiB up the label stays
  // in MB, so 2^32 bytes gives "4096.0 MB".
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  return buf;
}

}  // namespace korvel::backup
