/*
 * File helpers for skill folders. They write a file through a temporary and a rename, read small
 * regular files, and hash a set of files or a whole folder so an edited copy can be told apart
 * from its template. They also read the front matter of a Markdown text and format times in UTC or
 * local time. hash_folder feeds what it reads through the same hashing as hash_files and skips
 * dot-named entries, which is also how write_file_atomic names its temporaries.
 */
#include "skills/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "util/text.h"

namespace korvel::skills {

// Rejects empty names, names over 128 characters, a leading dot (hidden files, "." and ".."), any
// slash, backslash or NUL, and any "..", e.g. "a..b". The explicit length 3 keeps the NUL in the
// search set, where a plain literal would end.
bool safe_name(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// write may store fewer bytes than asked, so the loop writes the rest. An interrupted call (EINTR)
// is retried; any other error returns false with errno left for the caller.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// FNV-1a, 64 bits: enough to notice an edit, not meant as a signature.
class Hasher {
 public:
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      h_ ^= c;
      h_ *= 0x100000001b3ULL;
    }
  }
  // Length-prefixing keeps fields from running together: "a","bc" hashes "1:a2:bc", while "ab","c"
  // hashes "2:ab1:c".
  void add_field(std::string_view bytes) {
    add(std::to_string(bytes.size()));
    add(std::string_view(":", 1));
    add(bytes);
  }
  // Prints all 64 bits as 16 lowercase hex digits, most significant first, keeping leading zeros.
  std::string hex() const {
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    std::uint64_t v = h_;
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 0xf];
    return out;
  }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

std::string strip_quotes(std::string v) {
  // Only a matching pair at both ends is removed, so a value opening with one quote kind and
  // closing with the other stays as it is. A one-character value is never stripped.
  if (v.size() >= 2 &&
      ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

std::tm local_tm(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // Uses the process's local time zone; localtime_r is the reentrant form.
  localtime_r(&secs, &tm);
  return tm;
}

std::string format_tm(const std::tm& tm, const char* format) {
  char buf[64];
  // strftime returns 0 when the result would not fit the 64-byte buffer, giving empty text; the
  // formats used here are far shorter.
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

std::optional<std::string> write_file_atomic(const fs::path& file, std::string_view content) {
  // The temporary sits in the same folder as the target, so the rename stays within one
  // filesystem. Its leading dot keeps hash_folder from seeing it.
  const fs::path tmp =
      file.parent_path() / ("." + file.filename().string() + ".tmp-" + util::random_hex(6));
  // O_EXCL fails instead of reusing an existing file of that name. Mode 0600 limits the temporary
  // to its owner until the rename.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno_text("cannot create " + tmp.string());
  // The fsync comes before the rename, so the target name never points at data not yet on disk.
  bool ok = write_all(fd, content) && ::fsync(fd) == 0;
  std::string error = ok ? "" : errno_text("cannot write " + file.string());
  // A close error is reported only if nothing failed before it, so the first error is the one
  // returned.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno_text("cannot write " + file.string());
  }
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
    ok = false;
    error = errno_text("cannot replace " + file.string());
  }
  // On any failure the temporary is removed, and the target keeps its old content.
  if (!ok) {
    ::unlink(tmp.c_str());
    return error;
  }
  // Flushes the folder so the rename itself survives a crash.
  sync_folder(file.parent_path());
  return std::nullopt;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors are ignored; the caller gets no result to check.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::optional<std::string> read_small_file(const fs::path& file, std::uintmax_t max_bytes) {
  std::error_code ec;
  // symlink_status does not follow links, so a symlink is refused rather than read through.
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec || size > max_bytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  in.read(out.data(), static_cast<std::streamsize>(size));
  // A short read (gcount below the expected size) counts as failure rather than returning
  // truncated text.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return out;
}

std::string hash_files(const FileSet& files) {
  Hasher h;
  for (const auto& [name, content] : files) {
    h.add_field(name);
    h.add_field(content);
  }
  return h.hex();
}

std::string hash_folder(const fs::path& folder) {
  FileSet files;
  std::error_code ec;
  // An iterator error ends the walk, and the hash covers only the entries read before it.
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() == '.') {
      // A dot-named folder is skipped whole, contents included.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    std::error_code sec;
    const auto status = it->symlink_status(sec);
    // Regular files hash as hash_files() does, so an untouched copy matches
    // its template; other kinds get keys no plain file name can take.
    if (fs::is_symlink(status)) {
      files[rel + std::string(1, '\0') + "link"] = fs::read_symlink(it->path(), sec).string();
    } else if (fs::is_regular_file(status)) {
      // Large files count by size and time only; skill folders hold small texts.
      if (auto text = read_small_file(it->path(), 4u << 20)) {
        files[rel] = std::move(*text);
      } else {
        // Files over 4 MiB (4u << 20) are represented only by their size and modification time, so
        // only a change in one of those changes the hash.
        files[rel + std::string(1, '\0') + "large"] =
            std::to_string(it->file_size(sec)) + ":" +
            std::to_string(fs::last_write_time(it->path(), sec).time_since_epoch().count());
      }
    }
  }
  // Directories add no entry of their own, so an empty subfolder leaves the hash unchanged.
  return hash_files(files);
}

// Splits on '\n' and drops a trailing '\r', so CRLF text reads the same. The first line must be
// "---". A key with no value starts a list that the following "- item" lines fill, and a key with
// a value ends it. For example, "---\nname: Mood log\nphrases:\n  - log my mood\n---" gives
// {"name":"Mood log","phrases":["log my mood"]}. A repeated key replaces the earlier one.
Json parse_front_matter(std::string_view text) {
  Json out = Json::object();
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string line(text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (lines.empty() || util::trim(lines[0]) != "---") return out;
  std::string list_key;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (util::trim(line) == "---") return out;
    const std::string trimmed = util::trim(line);
    // Blank lines and lines starting with '#' are skipped without ending the current list.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.rfind("- ", 0) == 0 || trimmed == "-") {
      if (!list_key.empty()) {
        // A "- item" line that comes before any list key is dropped.
        out[list_key].push_back(strip_quotes(util::trim(trimmed.substr(1))));
      }
      continue;
    }
    // Splits at the first colon, so "a: b: c" gives key "a" and value "b: c".
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = util::trim(line.substr(0, colon));
    const std::string value = util::trim(line.substr(colon + 1));
    if (key.empty()) continue;
    if (value.empty()) {
      list_key = key;
      out[key] = Json::array();
    } else {
      list_key.clear();
      out[key] = strip_quotes(value);
    }
  }
  return Json::object();  // no closing line: not front matter
}

std::string iso_utc(std::chrono::system_clock::time_point t) {
  // The milliseconds are kept from the time point: 1500 ms gives seconds field 01 and fraction
  // .500 in the result.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

std::string local_date(std::chrono::system_clock::time_point t) {
  // Year-month-day in local time, the form the dated note names use.
  return format_tm(local_tm(t), "%Y-%m-%d");
}

std::string local_time(std::chrono::system_clock::time_point t) {
  return format_tm(local_tm(t), "%H:%M");
}

// A compact UTC stamp of the form YYYYMMDD-HHMMSS, made only of digits and one dash.
std::string stamp_utc(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return format_tm(tm, "%Y%m%d-%H%M%S");
}

}  // namespace korvel::skills
