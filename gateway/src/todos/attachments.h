// Files kept with a to-do: reading the uploaded data URLs, the limits, safe
// file names, and the folder <data dir>/todo-attachments/<to-do id>/.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::todos {

using Json = nlohmann::json;

struct AttachmentLimits {
  std::size_t max_file_bytes = 10u * 1024 * 1024;  // one file
  std::size_t max_todo_bytes = 50u * 1024 * 1024;  // all files of one to-do
  std::size_t max_files = 20;                      // files of one to-do
};

struct UploadedFile {
  std::string filename;  // as sent (made safe only for the name on disk)
  std::string mime_type;
  std::string bytes;
};

// A refused upload: the HTTP status (400 malformed, 413 over a limit) and why.
struct UploadError {
  int status = 400;
  std::string message;
};

// Reads `files` ([{dataUrl, mimeType, filename, size}]) for a to-do that
// already holds `held_files` files of `held_bytes` bytes. Every file is
// checked before any is kept, so an upload is taken whole or not at all.
struct UploadCheck {
  std::vector<UploadedFile> files;
  std::optional<UploadError> error;
};
UploadCheck read_uploads(const Json& files, std::size_t held_files, std::size_t held_bytes,
                         const AttachmentLimits& limits = {});

// The bytes of an RFC 2397 data URL (base64 or percent-encoded); nothing when
// it is malformed. `mime_type` receives the URL's media type.
std::optional<std::string> decode_data_url(std::string_view url, std::string* mime_type = nullptr);

// A file name safe for the disk: no separators, control characters or
// characters file systems refuse, no leading dots, at most 100 bytes (whole
// UTF-8 characters); "file" when nothing is left.
std::string safe_file_name(std::string_view name);

// True for an id that can name a folder or file as it stands: not empty, at
// most 200 bytes, no "/", "\\", NUL or other control characters, not "." or "..".
bool safe_path_segment(std::string_view id);

// The to-dos' attachment folders under the data folder.
class AttachmentFolder {
 public:
  explicit AttachmentFolder(std::filesystem::path root) : root_(std::move(root)) {}

  // Writes one file atomically (temporary file, fsync, rename) as
  // <to-do id>/<attachment id>-<safe name>; the path written, or nothing with `error`.
  std::optional<std::filesystem::path> write(const std::string& todo_id,
                                             const std::string& attachment_id,
                                             const std::string& filename, const std::string& bytes,
                                             std::string& error) const;
  // Removes one file if it lies in the to-do's folder (a path from elsewhere is left alone).
  void remove_file(const std::string& todo_id, const std::filesystem::path& file) const;
  // Removes the to-do's whole folder.
  void remove_todo(const std::string& todo_id) const;
  std::filesystem::path folder(const std::string& todo_id) const { return root_ / todo_id; }

 private:
  std::filesystem::path root_;
};

}  // namespace korvel::todos
