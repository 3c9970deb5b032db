#include "unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <thread>

namespace korvel::update {
namespace {

constexpr int kSecureFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                             ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;
// Modes are kept (less the umask, so no set-id bits); owners, ACLs, extended
// attributes and file flags are not restored.
constexpr int kExtractFlags = kSecureFlags | ARCHIVE_EXTRACT_TIME;

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string archive_text(archive* a, const std::string& fallback) {
  const char* message = archive_error_string(a);
  return message ? std::string(message) : fallback;
}

// The links unpacked so far, so a link is judged by the place it resolves to
// once the links before it are followed: "a" -> "." then "b" -> "a/.." leaves
// the tree although each looks harmless alone.
class LinkTable {
 public:
  // Whether the link `entry` -> `target` resolves inside the tree; records it
  // when it does.
  bool add(const std::filesystem::path& entry, const std::filesystem::path& target) {
    if (target.empty() || target.is_absolute()) return false;
    std::vector<std::string> at;
    int budget = kMaxFollowed;
    if (!walk(at, entry.parent_path(), budget)) return false;
    std::vector<std::string> place = at;
    if (!walk(place, target, budget)) return false;
    at.push_back(entry.filename().string());
    links_[join(at)] = target;
    return true;
  }

 private:
  static constexpr int kMaxFollowed = 64;

  static std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : "/") + part;
    return out;
  }

  // Moves `at` (folders below the top) along `path`, following recorded
  // links; false when it climbs above the top or follows too many links.
  bool walk(std::vector<std::string>& at, const std::filesystem::path& path, int& budget) const {
    for (const auto& part : path) {
      const std::string name = part.string();
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        if (at.empty()) return false;
        at.pop_back();
        continue;
      }
      at.push_back(name);
      const auto link = links_.find(join(at));
      if (link == links_.end()) continue;
      if (--budget < 0) return false;
      at.pop_back();
      if (link->second.is_absolute() || !walk(at, link->second, budget)) return false;
    }
    return true;
  }

  std::map<std::string, std::filesystem::path> links_;
};

// Runs with the calling thread's working directory set to the destination:
// the secure flags judge the archive's own (relative) names.
Status extract_here(const std::filesystem::path& archive_path, const ExtractLimits& limits) {
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) return std::string("out of memory");
  archive_read_support_format_tar(in.get());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_xz(in.get());
  archive_write_disk_set_options(out.get(), kExtractFlags);
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return "cannot open the update archive: " + archive_text(in.get(), "unknown error");
  }
  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  LinkTable links;
  archive_entry* entry = nullptr;
  while (true) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return "the update archive is damaged: " + archive_text(in.get(), "");
    if (++entries > limits.max_entries)
      return std::string("the update archive has too many entries");
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (archive_entry_hardlink(entry) != nullptr) {
      return "the update archive holds a hard link (" + name + ")";
    }
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !links.add(name, target)) {
        return "the update archive holds a link pointing outside it (" + name + ")";
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return "the update archive holds a special file (" + name + ")";
    }
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return "the update archive holds an entry that cannot be unpacked safely (" + name +
             "): " + archive_text(out.get(), "refused");
    }
    if (type == AE_IFREG) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      while (true) {
        const int d = archive_read_data_block(in.get(), &block, &size, &offset);
        if (d == ARCHIVE_EOF) break;
        if (d != ARCHIVE_OK) return "the update archive is damaged: " + archive_text(in.get(), "");
        total += size;
        if (total > limits.max_total_bytes) {
          return std::string("the update archive unpacks to more than the size limit");
        }
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
          return "cannot write the update: " + archive_text(out.get(), "");
        }
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return "cannot write the update: " + archive_text(out.get(), "");
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return "cannot write the update: " + archive_text(out.get(), "");
  }
  return std::nullopt;
}

}  // namespace

Status extract_archive(const std::filesystem::path& archive_path,
                       const std::filesystem::path& folder, const ExtractLimits& limits) {
  const auto source = std::filesystem::absolute(archive_path);
  Status result = std::string("the unpacking thread did not run");
  // A thread of its own with a private working directory (unshare CLONE_FS):
  // changing it leaves the rest of the process where it was.
  std::thread worker([&] {
    if (unshare(CLONE_FS) != 0) {
      result = std::string("cannot unpack the update: ") + std::strerror(errno);
      return;
    }
    if (chdir(folder.c_str()) != 0) {
      result = "cannot enter " + folder.string() + ": " + std::strerror(errno);
      return;
    }
    result = extract_here(source, limits);
  });
  worker.join();
  return result;
}

}  // namespace korvel::update
