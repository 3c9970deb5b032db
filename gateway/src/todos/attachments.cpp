/*
 * Turns uploaded files, sent in JSON as data URLs, into checked bytes and keeps them on disk in
 * one folder per to-do. read_uploads validates each item, decodes it, and returns either all the
 * files or only the first error met. safe_file_name and safe_path_segment make user names and ids
 * usable as single path parts. AttachmentFolder writes each file through a temporary file, fsync
 * and rename, and its remove calls act only inside a to-do's own folder.
 */
#include "todos/attachments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "http/message.h"
#include "util/text.h"

namespace korvel::todos {

namespace fs = std::filesystem;

namespace {

std::string mib(std::size_t bytes) {
  char buf[32];
  // One decimal place, e.g. 10485760 bytes gives "10.0 MiB".
  std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buf;
}

// Gives -1 for anything outside the standard alphabet, including '=', white space and the URL-safe
// '-' and '_'.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64; the padding may be left out. Nothing for any other character.
std::optional<std::string> decode_base64(std::string_view in) {
  std::size_t end = in.size();
  // Up to two trailing '=' are stripped before decoding.
  for (int pad = 0; pad < 2 && end > 0 && in[end - 1] == '='; ++pad) --end;
  // A length of 1 mod 4 cannot hold a whole byte. Padded input must have a total length that is a
  // multiple of 4. Unpadded input of 6 characters passes (6 mod 4 is 2) and yields 4 bytes.
  if (end % 4 == 1 || (end != in.size() && in.size() % 4 != 0)) return std::nullopt;
  std::string out;
  out.reserve(end / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = base64_value(in[i]);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // A byte is emitted each time 8 bits have gathered; leftover bits at the end are dropped
    // without being checked. Older bits shifted high in acc are masked off.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Only the text side is lowered, so the suffix must be given in lower case.
bool iequals_suffix(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return util::ascii_lower(text.substr(text.size() - suffix.size())) == suffix;
}

// The media type and payload of a data URL, without decoding.
struct DataUrlParts {
  std::string mime_type;
  bool base64 = false;
  std::string_view payload;
};
// The "data:" prefix is matched in any case. The header ends at the first comma. The media type is
// the trimmed header part before its first ';'. The payload is a view into url, so url must
// outlive the result.
std::optional<DataUrlParts> split_data_url(std::string_view url) {
  if (url.size() < 5 || util::ascii_lower(url.substr(0, 5)) != "data:") return std::nullopt;
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = url.substr(5, comma - 5);
  DataUrlParts parts;
  parts.base64 = iequals_suffix(header, ";base64");
  if (parts.base64) header.remove_suffix(7);
  parts.mime_type = util::trim(header.substr(0, header.find(';')));
  parts.payload = url.substr(comma + 1);
  return parts;
}

// Absent or null gives nothing. A non-text value also gives nothing but sets bad, which stays set
// across calls, so several members can be read before one check.
std::optional<std::string> text_of(const Json& item, const char* name, bool& bad) {
  auto it = item.find(name);
  if (it == item.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

std::optional<std::string> decode_data_url(std::string_view url, std::string* mime_type) {
  auto parts = split_data_url(url);
  if (!parts) return std::nullopt;
  if (mime_type) *mime_type = parts->mime_type;
  if (parts->base64) return decode_base64(parts->payload);
  // A payload without ";base64" is percent-decoded instead.
  return http::percent_decode(parts->payload, false);
}

UploadCheck read_uploads(const Json& files, std::size_t held_files, std::size_t held_bytes,
                         const AttachmentLimits& limits) {
  UploadCheck out;
  // Any refusal discards the files gathered so far and returns the error, so callers get all files
  // or none.
  auto refuse = [&out](int status, std::string message) {
    out.files.clear();
    out.error = UploadError{status, std::move(message)};
    return std::move(out);
  };
  if (!files.is_array() || files.empty()) return refuse(400, "files must be a non-empty list");
  // Files already held count toward the cap, and the check comes before any decoding.
  if (held_files + files.size() > limits.max_files)
    return refuse(413, "a to-do keeps at most " + std::to_string(limits.max_files) +
                           " files; it has " + std::to_string(held_files));
  std::size_t total = held_bytes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Json& item = files[i];
    const std::string where = "files[" + std::to_string(i) + "]";
    if (!item.is_object()) return refuse(400, where + " must be an object");
    bool bad = false;
    const auto url = text_of(item, "dataUrl", bad);
    const auto name = text_of(item, "filename", bad);
    const auto mime = text_of(item, "mimeType", bad);
    if (bad) return refuse(400, where + ": dataUrl, filename and mimeType must be texts");
    // A missing or blank filename becomes "file"; otherwise the name is kept untrimmed.
    const std::string filename = name && !util::trim(*name).empty() ? *name : "file";
    auto parts = url ? split_data_url(*url) : std::nullopt;
    if (!parts) return refuse(400, where + " (" + filename + "): dataUrl must be a data URL");
    // Four base64 characters carry three bytes: refuse a file far too big
    // before decoding it.
    if (parts->base64 && parts->payload.size() / 4 * 3 > limits.max_file_bytes + 3)
      return refuse(413, "\"" + filename + "\" is larger than " + mib(limits.max_file_bytes) +
                             ", the most one file may be");
    auto bytes = decode_data_url(*url);
    if (!bytes) return refuse(400, where + " (" + filename + "): dataUrl is not valid");
    if (bytes->size() > limits.max_file_bytes)
      return refuse(413, "\"" + filename + "\" is " + mib(bytes->size()) +
                             "; one file may be at most " + mib(limits.max_file_bytes));
    // A declared size is optional, but when given it must equal the decoded length exactly.
    if (item.contains("size") && !item["size"].is_null()) {
      const Json& size = item["size"];
      // Negative values are refused before the unsigned read below.
      if (!size.is_number_unsigned() &&
          !(size.is_number_integer() && size.get<std::int64_t>() >= 0))
        return refuse(400, where + ": size must be a whole number of bytes");
      if (size.get<std::uint64_t>() != bytes->size())
        return refuse(400, "\"" + filename + "\" arrived with " + std::to_string(bytes->size()) +
                               " bytes but size says " + std::to_string(size.get<std::uint64_t>()) +
                               " (incomplete upload)");
    }
    // The running total starts from the bytes the to-do already holds.
    total += bytes->size();
    if (total > limits.max_todo_bytes)
      return refuse(
          413, "the files of a to-do may take at most " + mib(limits.max_todo_bytes) + " together");
    // The media type comes from mimeType first, then the data URL header, then
    // "application/octet-stream".
    std::string type = mime ? util::trim(*mime) : std::string();
    if (type.empty()) type = parts->mime_type;
    if (type.empty()) type = "application/octet-stream";
    out.files.push_back(UploadedFile{filename, type, std::move(*bytes)});
  }
  return out;
}

// Control bytes are dropped and Windows-reserved characters become '_'. The name is trimmed and
// loses leading dots. A name over 100 bytes is cut on a UTF-8 boundary.
std::string safe_file_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      out.push_back('_');
      continue;
    }
    out.push_back(c);
  }
  out = util::trim(out);
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  if (out.size() > 100) {
    // Keep the extension when there is a short one.
    const std::size_t dot = out.rfind('.');
    // An extension of up to 16 bytes is kept. Example: a 150-byte name ending ".pdf" keeps 96
    // bytes of stem plus ".pdf".
    std::string ext = dot != std::string::npos && out.size() - dot <= 16 ? out.substr(dot) : "";
    out = out.substr(0, util::utf8_floor(out, 100 - ext.size())) + ext;
  }
  return out.empty() ? "file" : out;
}

// Refuses empty ids, ids over 200 bytes, separators, control bytes and any "..", so an id is
// always one plain path part.
bool safe_path_segment(std::string_view id) {
  if (id.empty() || id.size() > 200 || id == "." || id == "..") return false;
  for (char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return id.find("..") == std::string_view::npos;
}

std::optional<fs::path> AttachmentFolder::write(const std::string& todo_id,
                                                const std::string& attachment_id,
                                                const std::string& filename,
                                                const std::string& bytes,
                                                std::string& error) const {
  // Both ids become parts of the path, so each is checked.
  if (!safe_path_segment(todo_id) || !safe_path_segment(attachment_id)) {
    error = "invalid id";
    return std::nullopt;
  }
  const fs::path dir = folder(todo_id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return std::nullopt;
  }
  // The attachment id prefix keeps two uploads with the same file name apart.
  const fs::path file = dir / (attachment_id + "-" + safe_file_name(filename));
  // The temporary file sits in the target folder, so the rename stays on one filesystem and
  // replaces the file in one step.
  std::string tmp = (dir / ".upload-XXXXXX").string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  bool ok = fd >= 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried, and a zero-byte write counts as failure so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it, so the message reports the first failure.
  const int saved = errno;
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    error = "cannot write " + file.string() + ": " + std::strerror(errno ? errno : saved);
    // The temporary file is removed whenever it was created, so a failed write leaves nothing
    // behind.
    if (fd >= 0) ::unlink(tmp.c_str());
    return std::nullopt;
  }
  // The rename is kept across a crash once the folder itself is on disk.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return file;
}

void AttachmentFolder::remove_file(const std::string& todo_id, const fs::path& file) const {
  // Only a file whose lexically normalised parent is exactly this to-do's folder is removed; any
  // other path is ignored silently.
  if (!safe_path_segment(todo_id) ||
      file.lexically_normal().parent_path() != folder(todo_id).lexically_normal())
    return;
  std::error_code ec;
  // Removal errors, such as an already missing file, are ignored.
  fs::remove(file, ec);
}

void AttachmentFolder::remove_todo(const std::string& todo_id) const {
  if (!safe_path_segment(todo_id)) return;
  std::error_code ec;
  // The whole folder goes recursively, and errors are ignored.
  fs::remove_all(folder(todo_id), ec);
}

}  // namespace korvel::todos
