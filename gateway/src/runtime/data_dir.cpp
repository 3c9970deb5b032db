/*
 * Prepares the data folder, guards it with an advisory file lock and keeps the access token in it.
 * Gateway::create calls these in order: prepare_data_dir, then DataDirLock::acquire, then
 * load_or_create_token only when no token was configured. Each reports failure through its return
 * value (false, null or nullopt) together with the `error` out-parameter.
 */
#include "runtime/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "util/text.h"

namespace korvel::runtime {

namespace fs = std::filesystem;

namespace {
// Prints the permission bits in octal. Example: st_mode 040755 masked with 07777 prints as "755".
std::string mode_text(mode_t mode) {
  std::ostringstream out;
  out << std::oct << (mode & 07777);
  return out.str();
}
}  // namespace

bool prepare_data_dir(const fs::path& dir, std::string& error, std::string& warning) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      error = "the data folder " + dir.string() + " is not a folder";
      return false;
    }
    // Any group or other bit triggers the warning; for example 0750 warns while 0700 does not. The
    // folder is accepted either way.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
      warning = "the data folder " + dir.string() + " is open to other users (mode " +
                mode_text(st.st_mode) +
                "); its permissions are left as they are, the gateway's own files in it are "
                "owner-only";
    }
    return true;
  }
  std::error_code ec;
  // Parents are created with default permissions and their errors ignored; only the final folder
  // is requested as 0700. EEXIST from a concurrent creator is not an error.
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create the data folder " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::unique_ptr<DataDirLock> DataDirLock::acquire(const fs::path& dir, std::string& error) {
  const fs::path file = dir / "gateway.lock";
  // O_CLOEXEC keeps programs the gateway starts from inheriting the descriptor, and with it the
  // lock.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // LOCK_NB makes a second gateway fail at once instead of waiting. Up to 31 bytes are read before
  // closing so the message can name the holder's pid.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    if (err == EWOULDBLOCK) {
      const std::string pid =
          n > 0 ? util::trim(std::string(buf, static_cast<std::size_t>(n))) : "";
      error = "another korvel-devgateway" + (pid.empty() ? std::string() : " (pid " + pid + ")") +
              " is already using the data folder " + dir.string();
    } else {
      error = "cannot lock " + file.string() + ": " + std::strerror(err);
    }
    return nullptr;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating first keeps a shorter pid from leaving digits of an older, longer one behind.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The pid is only a courtesy for the message above; the lock is what counts.
  }
  // The lock is held while fd stays open; the destructor's close releases it.
  return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

DataDirLock::~DataDirLock() { ::close(fd_); }

std::optional<std::string> load_or_create_token(const fs::path& data_dir, std::string& error) {
  const fs::path file = data_dir / "token";
  struct stat st {};
  // With lstat, any existing entry, even a dangling symbolic link, takes the read path below
  // instead of being replaced.
  if (::lstat(file.c_str(), &st) != 0) {
    const std::string token = util::random_hex(24);
    const std::string line = token + "\n";
    std::string tmp = (data_dir / ".token-XXXXXX").string();
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    bool ok = fd >= 0;
    // Each step runs only when the previous one succeeded. The descriptor is closed whenever it
    // was opened, and on failure the temporary file is unlinked.
    ok = ok && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) {
      error = "cannot write " + file.string() + ": " + std::strerror(errno);
      if (fd >= 0) ::unlink(tmp.c_str());
      return std::nullopt;
    }
    return token;
  }
  ::chmod(file.c_str(), 0600);
  // The file is set to 0600 before reading. Only its first line, trimmed, is the token, and an
  // empty result is an error.
  std::ifstream in(file);
  std::string token;
  std::getline(in, token);
  token = util::trim(token);
  if (token.empty()) {
    error = "the token file " + file.string() + " is empty or unreadable";
    return std::nullopt;
  }
  return token;
}

}  // namespace korvel::runtime
