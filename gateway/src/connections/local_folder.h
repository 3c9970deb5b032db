// Where a local project lives: an existing folder the user points at, or a
// new folder made in the workspace from a project name. Only the checks and
// the file system calls; the records are kept by the registry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::connections {

namespace fs = std::filesystem;

struct FolderResult {
  std::optional<fs::path> folder;  // absolute and canonical on success
  int status = 200;                // 400 refused input, 409 exists, 500 file system
  std::string error;

  static FolderResult fail(int status, std::string error) {
    return {std::nullopt, status, std::move(error)};
  }
};

// Why a project name cannot be a folder name in the workspace, or nothing
// when it can: a name is one path segment (no "/", "\\", "..", NUL or other
// control characters, not "." and at most 255 bytes).
std::optional<std::string> project_name_problem(const std::string& name);

// The canonical form of an existing folder given by an absolute path.
FolderResult existing_folder(const std::string& path);

// Makes `workspace/name` (the workspace is created when missing). An
// existing entry of that name is never reused.
FolderResult new_workspace_folder(const fs::path& workspace, const std::string& name);

}  // namespace korvel::connections
