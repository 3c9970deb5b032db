/*
 * Reads, lists, writes and deletes memo files in one folder through POSIX calls. Every write goes
 * through replace_file: a hidden temporary file is written, flushed and renamed over the target,
 * and then the folder itself is flushed, so a reader sees either the old file or the new one
 * whole. Listing and reading look only at regular files, not symbolic links, and reading refuses
 * anything larger than kMaxMemoBytes.
 */
#include "memos/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "memos/naming.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

std::int64_t ns_of(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  // write may take fewer bytes than asked, so it is called until all are written, and EINTR
  // retries the call.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Flushing the folder makes a rename or unlink durable. A folder that cannot be opened is skipped
// silently.
void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes a temporary file beside `target` and renames it over `target`. The
// temporary name is short and hidden whatever the target's length (a name
// may take all 255 bytes a file name has).
bool replace_file(const fs::path& target, const std::string& bytes,
                  const std::optional<std::chrono::system_clock::time_point>& mtime,
                  std::string& error) {
  const fs::path dir = target.parent_path();
  const fs::path temp = dir / (".tmp-" + util::random_hex(8));
  // O_EXCL fails rather than reuse an existing name. The file is created with mode 0600, which the
  // renamed memo keeps.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = errno_text("cannot create a file in the folder");
    return false;
  }
  bool ok = write_all(fd, bytes);
  if (!ok) error = errno_text("cannot write the file");
  if (ok && mtime) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(mtime->time_since_epoch()).count();
    struct timespec times[2];
    times[0].tv_sec = 0;
    // The access time is left as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ns / 1000000000LL);
    times[1].tv_nsec = static_cast<long>(ns % 1000000000LL);
    // Normalises a time before the epoch: -1.5 s splits into -1 s and -500000000 ns, which becomes
    // -2 s and 500000000 ns.
    if (times[1].tv_nsec < 0) {
      times[1].tv_nsec += 1000000000L;
      times[1].tv_sec -= 1;
    }
    ::futimens(fd, times);
  }
  // The data is flushed before the rename so the new name never points at unwritten contents.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = errno_text("cannot flush the file");
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno_text("cannot write the file");
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno_text("cannot replace the file");
  }
  // Any failure removes the temporary file and leaves the target as it was.
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  sync_dir(dir);
  return true;
}

}  // namespace

bool Folder::ensure(std::string& error) const {
  std::error_code ec;
  if (fs::is_directory(dir_, ec)) return true;
  fs::create_directories(dir_, ec);
  if (ec) {
    error = "cannot create the memo folder " + dir_.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::vector<FileInfo> Folder::list() const {
  std::vector<FileInfo> out;
  DIR* d = ::opendir(dir_.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!is_memo_name(name)) continue;
    if (auto info = stat(name)) out.push_back(std::move(*info));
  }
  ::closedir(d);
  return out;
}

std::optional<FileInfo> Folder::stat(const std::string& name) const {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is left out like any other non-regular file.
  if (::lstat((dir_ / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileInfo{name, ns_of(st.st_mtim), static_cast<std::uint64_t>(st.st_size)};
}

std::optional<std::string> Folder::read(const std::string& name) const {
  int fd = ::open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The size is checked before reading and again during the read, in case the file grows in
  // between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxMemoBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxMemoBytes) break;
  }
  ::close(fd);
  if (text.size() > kMaxMemoBytes) return std::nullopt;
  return text;
}

Result<FileInfo> Folder::write(const std::string& name, const std::string& text,
                               std::chrono::system_clock::time_point mtime) const {
  Result<FileInfo> r;
  if (!ensure(r.error)) return r;
  if (!replace_file(dir_ / name, text, mtime, r.error)) return r;
  // The returned info comes from a fresh stat of the written file.
  r.value = stat(name);
  if (!r.value) r.error = "the saved file is missing";
  return r;
}

bool Folder::remove(const std::string& name, std::string& error) const {
  if (::unlink((dir_ / name).c_str()) == 0) {
    sync_dir(dir_);
    return true;
  }
  // A missing file returns false with error left empty.
  if (errno != ENOENT) error = errno_text("cannot delete the memo");
  return false;
}

bool write_file_atomically(const fs::path& target, const std::string& bytes, std::string& error) {
  // No modification time is given, so the file keeps the time at which it was written.
  return replace_file(target, bytes, std::nullopt, error);
}

std::string iso_from_ns(std::int64_t ns) {
  std::int64_t secs = ns / 1000000000LL;
  std::int64_t rem = ns % 1000000000LL;
  // Uses floor division, so -1 ns becomes second -1 with 999999999 ns and prints as .999 in the
  // last second before the epoch. Milliseconds are truncated, not rounded.
  if (rem < 0) {
    rem += 1000000000LL;
    --secs;
  }
  const auto t = static_cast<time_t>(secs);
  struct tm tm {};
  ::gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(rem / 1000000));
  return buf;
}

}  // namespace korvel::memos
