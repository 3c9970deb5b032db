/*
 * Wraps libarchive for gzip-compressed tar archives. TarWriter streams entries into a descriptor
 * it does not own, read_first_entry reads the first entry alone, and extract unpacks a whole
 * archive into a folder under limits on names, types, entry count, sizes and free disk space. Each
 * libarchive handle is held by a unique_ptr with its own deleter, or by TarWriter's destructor, so
 * every early return releases it. Errors come back as text built by failure() from the handle's
 * last message. Only finish() checks whether the end of the archive was written; the destructor
 * closes an unfinished writer without checking.
 */
#include "backup/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "backup/layout.h"

namespace korvel::backup {

namespace {

struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Entry = std::unique_ptr<archive_entry, EntryFree>;

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Prefixes the handle's last error text with `what`; the fallback covers a handle that recorded no
// message.
std::string failure(archive* a, const std::string& what) {
  const char* msg = archive_error_string(a);
  return what + ": " + (msg ? msg : "unknown archive error");
}

// Each entry gets the current time as its modification time; add_file then overwrites it with the
// source file's own time.
Entry new_entry(const std::string& name, mode_t type, mode_t perm, std::int64_t size) {
  Entry e(archive_entry_new());
  archive_entry_set_pathname_utf8(e.get(), name.c_str());
  archive_entry_set_filetype(e.get(), type);
  archive_entry_set_perm(e.get(), perm);
  archive_entry_set_size(e.get(), size);
  archive_entry_set_mtime(e.get(), std::time(nullptr), 0);
  return e;
}

}  // namespace

std::unique_ptr<TarWriter> TarWriter::open(int fd, std::string& error) {
  archive* a = archive_write_new();
  if (!a) {
    error = "out of memory";
    return nullptr;
  }
  // The writer owns the handle before any setup step, so its destructor frees the handle even when
  // one of the steps below fails.
  std::unique_ptr<TarWriter> w(new TarWriter(a));
  // Filter and format are chosen before the open call binds the descriptor; libarchive takes them
  // only in that order.
  if (archive_write_add_filter_gzip(a) != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(a) != ARCHIVE_OK ||
      archive_write_open_fd(a, fd) != ARCHIVE_OK) {
    error = failure(a, "cannot start the archive");
    return nullptr;
  }
  return w;
}

TarWriter::~TarWriter() {
  // The close result is ignored here; finish() is the one place where a failure to write the
  // archive's end is reported.
  if (!finished_) archive_write_close(a_);
  archive_write_free(a_);
}

std::optional<std::string> TarWriter::add_folder(const std::string& name) {
  auto e = new_entry(name, AE_IFDIR, 0700, 0);
  if (archive_write_header(a_, e.get()) != ARCHIVE_OK) return failure(a_, "cannot add " + name);
  return std::nullopt;
}

std::optional<std::string> TarWriter::add_bytes(const std::string& name, const std::string& bytes) {
  auto e = new_entry(name, AE_IFREG, 0600, static_cast<std::int64_t>(bytes.size()));
  if (archive_write_header(a_, e.get()) != ARCHIVE_OK) return failure(a_, "cannot add " + name);
  if (archive_write_data(a_, bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size()))
    return failure(a_, "cannot write " + name);
  return std::nullopt;
}

std::optional<std::string> TarWriter::add_file(const std::string& name, const fs::path& file,
                                               std::uint64_t& bytes) {
  // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so a link is never
  // followed to a file outside its folder.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "cannot read " + file.string() + ": " + std::strerror(errno);
  struct stat st {};
  // fstat works on the open descriptor, so the type that is checked belongs to the file that is
  // actually read, even if the path changes in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return file.string() + " is not a regular file";
  }
  // The reported size is the one the header promises, taken when the file was opened, whatever the
  // copy below ends up reading.
  bytes = static_cast<std::uint64_t>(st.st_size);
  auto e = new_entry(name, AE_IFREG, 0600, st.st_size);
  archive_entry_set_mtime(e.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (archive_write_header(a_, e.get()) != ARCHIVE_OK) {
    ::close(fd);
    return failure(a_, "cannot add " + name);
  }
  // The header promised st_size bytes: a file that changes size meanwhile is
  // cut or padded by the library, never left inconsistent.
  char buf[64 * 1024];
  std::uint64_t left = bytes;
  // For a 100 KiB file that grows to 130 KiB while it is copied: the first read copies 64 KiB, the
  // second reads 64 KiB but copies only min(36, 64) = 36 KiB, and the loop ends with `left` at
  // zero.
  while (left > 0) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    // A read cut short by a signal is retried; any other error, or the end of the file, stops the
    // copy early.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::size_t n = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(got));
    if (archive_write_data(a_, buf, n) < 0) {
      ::close(fd);
      return failure(a_, "cannot write " + name);
    }
    left -= n;
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<std::string> TarWriter::finish() {
  // Set before closing, so the destructor never closes a second time, even when this close fails.
  finished_ = true;
  if (archive_write_close(a_) != ARCHIVE_OK) return failure(a_, "cannot finish the archive");
  return std::nullopt;
}

std::optional<std::uint64_t> disk_free_bytes(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts the blocks that unprivileged users may still take; multiplied by the fragment
  // size this gives bytes. For example, 1000 blocks of 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

FirstEntry read_first_entry(const fs::path& archive_file, const std::string& name,
                            std::uint64_t max_bytes) {
  // Reads one header and nothing further, so an archive of any size costs one entry's worth of
  // memory at most.
  FirstEntry result;
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  if (!in) {
    result.error = "out of memory";
    return result;
  }
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_filename(in.get(), archive_file.c_str(), 64 * 1024) != ARCHIVE_OK) {
    result.error = failure(in.get(), "cannot read the archive");
    return result;
  }
  archive_entry* entry = nullptr;
  if (archive_read_next_header(in.get(), &entry) != ARCHIVE_OK) {
    result.error = failure(in.get(), "the archive is damaged");
    return result;
  }
  const char* raw = archive_entry_pathname(entry);
  // The very first entry must carry exactly this name and be a regular file; a folder with that
  // name, or a different first entry, is refused.
  if (!raw || name != raw || archive_entry_filetype(entry) != AE_IFREG) {
    result.error = "the archive does not start with its " + name;
    return result;
  }
  std::string text;
  char buf[16 * 1024];
  for (;;) {
    const la_ssize_t got = archive_read_data(in.get(), buf, sizeof buf);
    if (got < 0) {
      result.error = failure(in.get(), "the archive is damaged");
      return result;
    }
    if (got == 0) break;
    text.append(buf, static_cast<std::size_t>(got));
    // Checked after each append, so up to `max_bytes` plus one 16 KiB buffer may be held in memory
    // before the refusal.
    if (text.size() > max_bytes) {
      result.error = "the archive's " + name + " is too large";
      return result;
    }
  }
  result.text = std::move(text);
  return result;
}

ExtractResult extract(const fs::path& archive_file, const fs::path& dest,
                      const ExtractLimits& limits) {
  ExtractResult result;
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  if (!in || !out) {
    result.error = "out of memory";
    return result;
  }
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Each entry is written at the destination's real path joined with its
  // name, which is absolute: the archive's own absolute names are refused by
  // allowed_entry_name() instead of the library's flag for them. The real
  // path holds no symbolic link, so the library's link check applies to the
  // parts that come from the archive.
  std::error_code ec;
  // canonical() also fails when `dest` does not exist, which stops the extraction before the
  // archive is opened.
  const fs::path root = fs::canonical(dest, ec);
  if (ec) {
    result.error = "cannot use " + dest.string() + ": " + ec.message();
    return result;
  }
  // What may be unpacked before the disk is down to the part kept free.
  const auto free_at_start = limits.free_bytes(root);
  // With 1 GiB free and `keep_free` at 64 MiB, the budget is 960 MiB. With 50 MiB free it is 0, so
  // any entry of non-zero size is refused. When the probe cannot tell the free space, the budget
  // is unlimited and only the size limits apply.
  const std::uint64_t budget =
      !free_at_start ? UINT64_MAX
                     : (*free_at_start > limits.keep_free ? *free_at_start - limits.keep_free : 0);
  const auto no_room = [&] {
    return "the backup unpacks to more than the free space on the disk (" +
           size_label(free_at_start.value_or(0)) +
           " free); free some space or restore on a larger disk, then try again";
  };
  // The free space is probed again after the first 8 MiB unpacked, and from then on every 8 MiB.
  std::uint64_t next_probe = 8ull << 20;
  // These flags refuse to write through a symbolic link, refuse names containing "..", and refuse
  // to replace anything that already exists in the destination.
  const int flags = ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                    ARCHIVE_EXTRACT_NO_OVERWRITE;
  archive_write_disk_set_options(out.get(), flags);
  if (archive_read_open_filename(in.get(), archive_file.c_str(), 64 * 1024) != ARCHIVE_OK) {
    result.error = failure(in.get(), "cannot read the archive");
    return result;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      result.error = failure(in.get(), "the archive is damaged");
      return result;
    }
    // Counted before any other check, so the limit caps the number of headers read, including
    // entries that are then refused.
    if (++result.entries > limits.max_entries) {
      result.error = "the archive holds too many entries";
      return result;
    }
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    if (!allowed_entry_name(name)) {
      result.error = "the archive holds an entry that is not part of a backup: " + name;
      return result;
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
      result.error = "the archive holds a link or special file: " + name;
      return result;
    }
    // A hard-link entry is caught here by its link target, whatever file type it reports.
    if (archive_entry_hardlink(entry) != nullptr) {
      result.error = "the archive holds a link: " + name;
      return result;
    }
    // These checks on the announced size run only when the header gives a size; the bytes counted
    // while unpacking below catch the rest.
    if (type == AE_IFREG && archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.max_entry_bytes) {
      result.error = "an entry of the archive is too large: " + name;
      return result;
    }
    if (type == AE_IFREG && archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) >
            budget - std::min(budget, result.bytes)) {
      result.error = no_room();
      return result;
    }
    archive_entry_set_pathname(entry, (root / name).c_str());
    // Owner-only permissions replace whatever the archive recorded for the entry.
    archive_entry_set_perm(entry, type == AE_IFDIR ? 0700 : 0600);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      result.error = failure(out.get(), "cannot extract " + name);
      return result;
    }
    if (type == AE_IFREG) {
      std::uint64_t entry_bytes = 0;
      for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        r = archive_read_data_block(in.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {
          result.error = failure(in.get(), "the archive is damaged");
          return result;
        }
        entry_bytes += size;
        result.bytes += size;
        // Counted from the bytes actually unpacked, whatever the header said.
        if (entry_bytes > limits.max_entry_bytes || result.bytes > limits.max_total_bytes) {
          result.error = "the archive unpacks to more than the limit";
          return result;
        }
        if (result.bytes > budget) {
          result.error = no_room();
          return result;
        }
        // The disk may fill up from elsewhere meanwhile.
        if (result.bytes >= next_probe) {
          next_probe = result.bytes + (8ull << 20);
          const auto now_free = limits.free_bytes(root);
          // The block about to be written must fit above the kept-free part. With `keep_free` at
          // 64 MiB and a 10 KiB block, at least 64 MiB plus 10 KiB must still be free.
          if (now_free && *now_free < limits.keep_free + size) {
            result.error = no_room();
            return result;
          }
        }
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
          result.error = failure(out.get(), "cannot extract " + name);
          return result;
        }
      }
    }
    // Also runs for folders, which have no data, so that every header is closed before the next
    // one is read.
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      result.error = failure(out.get(), "cannot extract " + name);
      return result;
    }
  }
  // Closing flushes what the disk writer still holds. On this failure, and on any early return,
  // the files already unpacked stay in `dest` for the caller to remove.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    result.error = failure(out.get(), "cannot finish extracting");
  }
  return result;
}

}  // namespace korvel::backup
