/*
 * Checks for and installs a newer signed build. check reads the manifest, returns nothing when its
 * version is not newer, and otherwise vets the URL and signature through check_offer. install
 * repeats that check and takes a cross-process lock on the install root. It then downloads into a
 * mkdtemp staging folder while hashing, verifies the digest, unpacks into a tree subfolder,
 * requires an executable bin program, and activates that tree. The Staging guard deletes the
 * staging folder whenever install returns, on success or failure.
 */
#include "updater.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "layout.h"
#include "minisign.h"
#include "semver.h"

namespace korvel::update {
namespace fs = std::filesystem;

namespace {

// Holds <root>/.lock for one installation at a time, across processes.
class InstallLock {
 public:
  // Opening (and creating if absent) happens here. A failure leaves fd_ negative and surfaces only
  // through acquire, so acquire must be called before the lock counts as held.
  explicit InstallLock(const fs::path& root)
      : fd_(::open((root / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~InstallLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  // LOCK_NB makes a second installer fail at once instead of waiting. The lock lasts until the
  // destructor closes the descriptor, which is when install returns.
  Status acquire() {
    if (fd_ < 0) return std::string("cannot create the update lock: ") + std::strerror(errno);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      return std::string("another Korvel is installing an update");
    }
    return std::nullopt;
  }

 private:
  int fd_;
};

// A staging folder inside the install root; removed unless released.
class Staging {
 public:
  explicit Staging(fs::path path) : path_(std::move(path)) {}
  // Errors are swallowed because a destructor must not throw. The guard has no release call, so
  // the folder is always removed.
  ~Staging() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A result of zero from compare_versions also fails, so offering 1.2.0 to a running 1.2.0 is
// rejected, not just older versions.
Status check_newer(const std::string& offered, const std::string& running) {
  const auto offered_version = parse_version(offered);
  if (!offered_version) return "the update's version is not valid: " + offered;
  const auto running_version = parse_version(running);
  if (!running_version) return "the running version is not valid: " + running;
  if (compare_versions(*offered_version, *running_version) <= 0) {
    return "version " + offered + " is not newer than " + running;
  }
  return std::nullopt;
}

}  // namespace

// The signature is verified against the key before its trusted comment is read. The version and
// platform in that comment must equal the offer's exactly, which binds the unsigned manifest
// version to what the key holder signed.
Status Updater::check_offer(const Offer& offer) const {
  if (config_.public_key.empty()) return std::string("this build has no update key");
  const auto key = parse_public_key(config_.public_key);
  if (!key) return key.error();
  const auto signature = parse_signature(offer.signature);
  if (!signature) return signature.error();
  if (auto error = check_signature(*signature, *key)) return error;
  const auto signed_release = parse_trusted_comment(signature->trusted_comment);
  if (!signed_release) return signed_release.error();
  if (signed_release->version != offer.version) {
    return "the update offers version " + offer.version + " but its signature is for version " +
           signed_release->version;
  }
  if (signed_release->platform != config_.platform) {
    return "the update's signature is for " + signed_release->platform + ", not " +
           config_.platform;
  }
  return check_newer(offer.version, config_.current_version);
}

// The version comparison comes before check_offer, which would also fail on a not-newer version.
// An up-to-date manifest therefore yields an empty optional rather than an error.
Expected<std::optional<Offer>> Updater::check(const CancelToken* cancel) const {
  if (config_.endpoint.empty()) return fail("this build has no update address");
  if (config_.public_key.empty()) return fail("this build has no update key");
  const auto text =
      fetch_text(config_.endpoint, config_.manifest_limits, config_.url_policy, cancel);
  if (!text) return fail(text.error());
  const auto entry = parse_manifest(*text, config_.platform);
  if (!entry) return fail(entry.error());
  const auto offered = parse_version(entry->version);
  if (!offered) return fail("the update manifest's version is not valid: " + entry->version);
  const auto running = parse_version(config_.current_version);
  if (!running) return fail("the running version is not valid: " + config_.current_version);
  if (compare_versions(*offered, *running) <= 0) return std::optional<Offer>();

  Offer offer{entry->version, config_.current_version, entry->pub_date, entry->notes,
              entry->url,     entry->signature};
  if (auto error = check_url(offer.url, config_.url_policy)) return fail(*error);
  if (auto error = check_offer(offer)) return fail(*error);
  return std::optional<Offer>(std::move(offer));
}

Expected<fs::path> Updater::install(const Offer& offer, const ProgressFn& progress,
                                    const CancelToken* cancel) const {
  // The Offer passed in is checked again rather than taken on trust. The key and signature are
  // parsed a second time because check_offer does not hand them back.
  if (auto error = check_offer(offer)) return fail(*error);
  const auto key = parse_public_key(config_.public_key);
  const auto signature = parse_signature(offer.signature);
  if (!key || !signature) return fail("the update's signature cannot be read");

  const fs::path& root = config_.install_root;
  std::error_code error;
  fs::create_directories(root, error);
  if (error) return fail("cannot create " + root.string() + ": " + error.message());
  // The root must exist first, since the lock file lives in it. remove_old_versions runs only
  // while the lock is held.
  InstallLock lock(root);
  if (auto busy = lock.acquire()) return fail(*busy);
  remove_old_versions(root, config_.running_executable);

  // mkdtemp rewrites the XXXXXX in place, so pattern afterwards names the folder it created.
  std::string pattern = (root / ".staging-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("cannot create a folder in " + root.string() + ": " + std::strerror(errno));
  }
  Staging staging{fs::path(pattern)};
  const fs::path archive = staging.path() / "update.tar";
  const fs::path tree = staging.path() / "tree";

  // Download: hash as the bytes arrive.
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + archive.string());
    FileHasher hasher;
    // Each chunk is hashed and written in arrival order. A failed write comes back as the
    // callback's Status.
    auto status = fetch(
        offer.url, config_.archive_limits, config_.url_policy,
        [&](std::span<const std::uint8_t> chunk) -> Status {
          hasher.update(chunk);
          out.write(reinterpret_cast<const char*>(chunk.data()),
                    static_cast<std::streamsize>(chunk.size()));
          if (!out) return "cannot write " + archive.string();
          return std::nullopt;
        },
        progress, cancel);
    if (status) return fail(*status);
    // Closing flushes buffered bytes, so a late write error is caught here. Only then is the
    // digest of the complete file checked.
    out.close();
    if (!out) return fail("cannot write " + archive.string());
    if (auto bad = check_file_digest(*signature, *key, hasher.finish())) return fail(*bad);
  }

  fs::create_directory(tree, error);
  if (error) return fail("cannot create " + tree.string() + ": " + error.message());
  if (auto bad = extract_archive(archive, tree, config_.extract_limits)) return fail(*bad);
  const fs::path program = tree / "bin" / std::string(kProgramName);
  // symlink_status keeps a symbolic link named bin/<program> from passing as a regular file.
  // access additionally requires the file to be executable.
  if (!fs::is_regular_file(fs::symlink_status(program, error)) ||
      ::access(program.c_str(), X_OK) != 0) {
    return fail("the update archive has no bin/" + std::string(kProgramName) + " program");
  }
  // Reached only after signature, digest, unpack and program checks all pass. Clean-up then runs
  // again while the lock is still held.
  if (auto bad = activate_version(root, tree, offer.version)) return fail(*bad);
  remove_old_versions(root, config_.running_executable);
  return installed_program(root);
}

}  // namespace korvel::update
