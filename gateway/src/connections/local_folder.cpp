/*
 * Checks project names and resolves the folders of local projects. Both folder functions report
 * through a FolderResult whose status tells refused input (400), an existing entry (409) and file
 * system errors (500) apart. new_workspace_folder applies project_name_problem before it touches
 * the disk.
 */
#include "connections/local_folder.h"

#include <system_error>

namespace korvel::connections {

std::optional<std::string> project_name_problem(const std::string& name) {
  if (name.empty()) return "the project name is empty";
  if (name.size() > 255) return "the project name is longer than 255 bytes";
  if (name == ".") return "\".\" cannot name a project folder";
  // Any ".." sequence is refused, not only a whole segment, so "a..b" fails here.
  if (name.find("..") != std::string::npos) return "the project name must not contain \"..\"";
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') return "the project name must not contain \"/\" or \"\\\"";
    // Bytes from 0x80 up pass this check, so UTF-8 names are accepted.
    if (c < 0x20 || c == 0x7F) return "the project name must not contain control characters";
  }
  return std::nullopt;
}

FolderResult existing_folder(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    return FolderResult::fail(400, "the folder path contains a NUL character");
  const fs::path given(path);
  if (!given.is_absolute()) return FolderResult::fail(400, "the folder must be an absolute path");
  std::error_code ec;
  // canonical resolves links and fails for a path that does not exist, which produces the "no such
  // folder" answer.
  fs::path canonical = fs::canonical(given, ec);
  if (ec) return FolderResult::fail(400, "no such folder: " + path);
  if (!fs::is_directory(canonical, ec)) return FolderResult::fail(400, "not a folder: " + path);
  return {canonical, 200, {}};
}

FolderResult new_workspace_folder(const fs::path& workspace, const std::string& name) {
  if (auto problem = project_name_problem(name)) return FolderResult::fail(400, *problem);
  std::error_code ec;
  fs::create_directories(workspace, ec);
  if (ec) return FolderResult::fail(500, "the workspace could not be made: " + ec.message());
  // Canonicalising the workspace makes the returned target canonical as well, matching the form of
  // the paths existing_folder returns.
  fs::path base = fs::canonical(workspace, ec);
  if (ec) return FolderResult::fail(500, "the workspace could not be read: " + ec.message());
  const fs::path target = base / name;
  // create_directory reports an existing entry instead of failing, so look
  // first without following a link, then create.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found)
    return FolderResult::fail(409, "the workspace already has a folder named \"" + name +
                                       "\"; give its path to connect it");
  // create_directory returns false without an error when the entry appeared after the check above;
  // that case is answered with 409.
  if (!fs::create_directory(target, ec) || ec)
    return FolderResult::fail(ec ? 500 : 409,
                              ec ? "the project folder could not be made: " + ec.message()
                                 : "the workspace already has \"" + name + "\"");
  return {target, 200, {}};
}

}  // namespace korvel::connections
