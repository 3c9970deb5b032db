// Test helpers: minisign keys and signatures made with libsodium, and
// archives made with libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "minisign.h"

namespace korvel::update::testing {

// sodium_hex2bin reports how many bytes it wrote and the vector is cut to that; an empty string
// gives an empty vector.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  std::size_t length = 0;
  sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, nullptr);
  out.resize(length);
  return out;
}

// sodium_base64_encoded_len counts a terminating NUL, so the buffer is one character longer than
// the text and is trimmed after encoding; the output uses the standard alphabet with padding.
inline std::string to_base64(const std::uint8_t* bytes, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
inline std::string to_base64(std::string_view text) {
  return to_base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A libsodium key pair plus the id written into its key line and signatures; the id comes from the
// caller and is not derived from the key.
struct TestKey {
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
  KeyId key_id{};

  // The same 32-byte seed always yields the same key pair; sodium_init must succeed before
  // libsodium is used, and a failure aborts the test process.
  static TestKey from_seed(const std::vector<std::uint8_t>& seed, KeyId id) {
    if (sodium_init() < 0) std::abort();
    TestKey key;
    crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed.data());
    key.key_id = id;
    return key;
  }

  // 42 bytes ("Ed", the 8-byte id, the 32-byte key), which base64 writes as 56 characters.
  std::string key_line() const {
    std::vector<std::uint8_t> raw = {'E', 'd'};
    raw.insert(raw.end(), key_id.begin(), key_id.end());
    raw.insert(raw.end(), public_key.begin(), public_key.end());
    return to_base64(raw.data(), raw.size());
  }

  std::string public_key_file() const {
    return "untrusted comment: minisign public key " + key_id_text(key_id) + "\n" + key_line() +
           "\n";
  }

  // A minisign signature file for `file`; `algorithm` "ED" signs its BLAKE2b-512
  // hash, "Ed" the file itself.
  std::string sign(std::string_view file, std::string_view trusted_comment,
                   std::string_view algorithm = "ED") const {
    std::array<std::uint8_t, 64> signature{};
    if (algorithm == "ED") {
      std::array<std::uint8_t, 64> digest{};
      // crypto_generichash with a 64-byte output and no key is BLAKE2b-512, the digest FileHasher
      // produces for the same bytes.
      crypto_generichash(digest.data(), digest.size(),
                         reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), nullptr,
                         0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(),
                           secret_key.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr,
                           reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
                           secret_key.data());
    }
    std::vector<std::uint8_t> line(algorithm.begin(), algorithm.end());
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), signature.begin(), signature.end());
    // The global signature covers the 64 signature bytes followed by the trusted comment as given,
    // whichever algorithm signed the file.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         secret_key.data());
    // Four lines, each ending in a line feed, with the trusted comment written unchanged after its
    // prefix.
    return "untrusted comment: signature from minisign secret key\n" +
           to_base64(line.data(), line.size()) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
           to_base64(global.data(), global.size()) + "\n";
  }
};

// A regular file, a symbolic link (content holds its target) or, when hardlink is set, a hard link
// to an earlier entry of that name.
struct ArchiveEntry {
  ArchiveEntry(std::string p, std::string c, unsigned m = 0644, int t = AE_IFREG,
               std::string link = {})
      : path(std::move(p)), content(std::move(c)), mode(m), type(t), hardlink(std::move(link)) {}
  std::string path;
  std::string content;  // for files; the target for links
  unsigned mode = 0644;
  int type = AE_IFREG;
  std::string hardlink;  // makes the entry a hard link to this name
};

// A gzip-compressed tar archive holding `entries` as they are named.
inline std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  // The archive is written into a fixed 1 MiB buffer, and used tracks how much of it holds output.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, static_cast<unsigned>(e.type));
    archive_entry_set_perm(entry, e.mode);
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    // Links carry no data: a symlink gets its target, and only a regular file that is not a hard
    // link gets a size and content.
    if (e.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, e.content.c_str());
    } else if (e.type == AE_IFREG && e.hardlink.empty()) {
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && e.hardlink.empty())
      archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip stream into the buffer, so used is final only after it.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

}  // namespace korvel::update::testing
